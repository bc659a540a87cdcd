// Library start-up and shut-down, and COM start and end.
#pragma once

int InitLibrary();
int EndLibrary();
int InitCom();
int TermCom();
