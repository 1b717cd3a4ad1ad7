// bilsetup.exe: the installer program; the package it installs is appended to it.
#include "instcore.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prevInstance, LPSTR commandLine, int show)
{
    return InstWinMain(instance, prevInstance, commandLine, show);
}
