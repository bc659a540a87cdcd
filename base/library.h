// Library start-up and shut-down.
#pragma once

int InitLibrary();
int EndLibrary();
