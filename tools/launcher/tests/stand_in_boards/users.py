"""The stand-in boards' user records, which their callers log in as: an alias that is not the
real name and a user number that is no node's, so a value in the wrong line shows."""
from dataclasses import dataclass, replace


@dataclass(frozen=True)
class Caller:
    number: int
    alias: str
    real: str
    ansi: bool = True

    def without_ansi(self):
        return replace(self, ansi=False)


ANN = Caller(12, "Ann Other", "Annabel Other")
TEX = Caller(13, "Tex Plain", "Textus Plainer")
USERS = {caller.alias.lower(): caller for caller in (ANN, TEX)}
