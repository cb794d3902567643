{ Writes the binary records of a scratch Mystic 1.10 instance, which only Mystic's installer
  archive (not in its repository) and its curses set-up would otherwise make. Compiled against
  Mystic's own records.pas, so the layouts are Mystic's. Arguments: the instance directory (its
  subdirectories made already), the telnet port and the number of nodes; each line on standard
  input is "HANDLE<tab>Real Name<tab>PASSWORD" and becomes the next user. MIS listens on
  loopback only; the terminal is detected (an answer to ESC[6n means ANSI), so a caller without
  ANSI gets a 0 on line 14 of CHAIN.TXT as Mystic records it. }
Program Make_Instance;

{$I m_ops.pas}

{$I records.pas}

Const
  UserLevel = 10;

Var
  Dir : String;

Procedure Fail (Why: String);
Begin
  WriteLn (StdErr, 'make_instance: ', Why);
  Halt (1);
End;

{ Every record goes through here, so a failed write is never silent (I/O checks are off). }
Procedure WriteRecords (Name: String; Var Records; Size: LongInt);
Var
  F : File;
Begin
  Assign  (F, Dir + Name);
  ReWrite (F, 1);
  BlockWrite (F, Records, Size);
  Close   (F);
  If IOResult <> 0 Then Fail ('cannot write ' + Dir + Name);
End;

Function Number (Text: String) : LongInt;
Var
  Code : Word;
Begin
  Val (Text, Result, Code);
  If Code <> 0 Then Fail ('not a number: ' + Text);
End;

Procedure SetPaths (Var Cfg: RecConfig);
Begin
  Cfg.SystemPath   := Dir;
  Cfg.DataPath     := Dir + 'data/';
  Cfg.LogsPath     := Dir + 'logs/';
  Cfg.MsgsPath     := Dir + 'msgs/';
  Cfg.AttachPath   := Dir + 'attach/';
  Cfg.ScriptPath   := Dir + 'scripts/';
  Cfg.QwkPath      := Dir + 'qwk/';
  Cfg.SemaPath     := Dir + 'semaphore/';
  Cfg.InboundPath  := Dir + 'inbound/';
  Cfg.MenuPath     := Dir + 'menus/';
  Cfg.TextPath     := Dir + 'text/';
  Cfg.OutboundPath := Dir + 'outbound/';
End;

{ Log-on asks nothing the users' records answer: no system password, no matrix, no new users,
  no invisible log-on question (nobody has the sysop's level), no password change. }
Procedure WriteConfig (Port, Nodes: LongInt);
Var
  Cfg : RecConfig;
Begin
  FillChar (Cfg, SizeOf(Cfg), 0);
  Cfg.DataChanged   := mysDataChanged;
  Cfg.UserIdxPos    := 0;
  SetPaths (Cfg);
  Cfg.BBSName       := 'Rumorax Test BBS';
  Cfg.SysopName     := 'Test Sysop';
  Cfg.FeedbackTo    := 'Test Sysop';
  Cfg.Inactivity    := 180;
  Cfg.DefStartMenu  := 'main';
  Cfg.DefThemeFile  := 'default';
  Cfg.DefTermMode   := 1;
  Cfg.DefScreenSize := 24;
  Cfg.DefScreenCols := 80;
  Cfg.AcsSysop      := 's255';
  Cfg.AcsInvisLogin := 's255';
  Cfg.AcsSeeInvis   := 's255';
  Cfg.LoginTime     := 10;
  Cfg.LoginAttempts := 3;
  Cfg.PWAttempts    := 3;
  Cfg.inetInterface := '127.0.0.1';
  Cfg.inetTNUse     := True;
  Cfg.inetTNPort    := Port;
  Cfg.inetTNNodes   := Nodes;
  Cfg.inetTNDupes   := Nodes;
  WriteRecords ('mystic.dat', Cfg, SizeOf(Cfg));
End;

Procedure WriteTheme;
Var
  Theme : RecTheme;
Begin
  FillChar (Theme, SizeOf(Theme), 0);
  Theme.Flags        := ThmAllowASCII Or ThmAllowANSI Or ThmFallback;
  Theme.FileName     := 'default';
  Theme.Desc         := 'Default';
  Theme.TextPath     := Dir + 'text/';
  Theme.MenuPath     := Dir + 'menus/';
  Theme.ScriptPath   := Dir + 'scripts/';
  Theme.TemplatePath := Dir + 'text/';
  Theme.FieldColor1  := 31;
  Theme.FieldColor2  := 7;
  Theme.FieldChar    := ' ';
  Theme.EchoChar     := '*';
  WriteRecords ('data/theme.dat', Theme, SizeOf(Theme));
End;

{ Every level gets two hours a day: a level's time is what a caller has left at log-on. }
Procedure WriteSecurity;
Var
  Levels : Array[1..255] of RecSecurity;
  Level  : LongInt;
Begin
  FillChar (Levels, SizeOf(Levels), 0);
  For Level := 1 to 255 Do Begin
    Str (Level, Levels[Level].Desc);
    Levels[Level].Time := 120;
  End;
  WriteRecords ('data/security.dat', Levels, SizeOf(Levels));
End;

Procedure MakeUser (Line: String; Index: LongInt; Var User: RecUser);
Var
  First, Second : LongInt;
Begin
  First  := Pos(#9, Line);
  Second := First + Pos(#9, Copy(Line, First + 1, 255));
  If (First = 0) Or (Second = First) Then Fail ('not HANDLE<tab>Real Name<tab>PASSWORD: ' + Line);
  FillChar (User, SizeOf(User), 0);
  User.PermIdx    := Index;
  User.Handle     := Copy(Line, 1, First - 1);
  User.RealName   := Copy(Line, First + 1, Second - First - 1);
  User.Password   := UpCase(Copy(Line, Second + 1, 255));
  User.Gender     := 'F';
  User.Theme      := 'default';
  User.Security   := UserLevel;
  User.DateType   := 1;
  User.ScreenSize := 24;
  User.ScreenCols := 80;
  User.HotKeys    := True;
  User.Protocol   := 'Z';
End;

{ Users are numbered from 1 in the order given; Mystic finds them by handle or real name. }
Procedure WriteUsers;
Var
  Users : Array[1..16] of RecUser;
  Count : LongInt;
  Line  : String;
Begin
  Count := 0;
  While Not Eof(Input) Do Begin
    ReadLn (Input, Line);
    If Line = '' Then Continue;
    If Count = High(Users) Then Fail ('too many users');
    Inc (Count);
    MakeUser (Line, Count, Users[Count]);
  End;
  If Count = 0 Then Fail ('no users on standard input');
  WriteRecords ('data/users.dat', Users, Count * SizeOf(RecUser));
End;

Var
  Empty : Byte;
Begin
  If ParamCount <> 3 Then Fail ('usage: make_instance DIR PORT NODES <users');
  Dir := ParamStr(1);
  If Dir[Length(Dir)] <> '/' Then Dir := Dir + '/';
  { Mystic's paths hold 80 characters, and the node's temp path adds "tempN/" to Dir. }
  If Length(Dir) + Length('outbound/') > mysMaxPathSize Then Fail ('path too long: ' + Dir);
  WriteConfig (Number(ParamStr(2)), Number(ParamStr(3)));
  WriteTheme;
  WriteSecurity;
  WriteUsers;
  WriteRecords ('data/mbases.dat', Empty, 0);
End.
