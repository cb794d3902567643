// What the DOS build's own pieces share: the facts the start-up code records, its handlers and
// EXEC call, the entry point it runs, and the switch-over of the interrupt vectors.
#pragma once

#include <stdint.h>

extern "C" {
extern uint16_t initialStackTop;                // SP as DOS loaded the program
extern volatile uint16_t criticalError;         // the last disk error seen by INT 24h, 0 for none
extern char _end[];                             // the end of the program's data, from the linker
extern const volatile uint16_t pspTop;          // PSP 02h: the segment past the program's memory
extern const volatile uint16_t pspEnvironment;  // PSP 2Ch: the environment's segment
extern const volatile uint8_t pspCommandTail[128];  // PSP 80h: count, text and CR

void criticalErrorHandler();
void breakHandler();
int dosExec(const char* path, const void* parameterBlock);

[[noreturn]] void programMain();
}

namespace dos {

// Puts the door's INT 23h and INT 24h handlers in place, or the ones found at start back.
void takeOverVectors();
void giveBackVectors();

}  // namespace dos
