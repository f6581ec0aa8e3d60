// The run body: what runs between the device start and the shutdown.
#pragma once

#include <cstdint>

void RunGame();
// The window's close ends the process wherever the run stands: from the
// reading of player.ini to the end of the run, the player's settings are
// written first, as the end of the run writes them.  Before they were read
// nothing is written (player.ini would take the defaults).
void SavePlayerSettingsAtClose();
void ShowLogoAndIntro();
void ShowPicture(const char* name);
// 0 when the file is not found (a path longer than a path buffer names no
// file), else 1.
int PlayIntroVideo(const char* name);
// The intro video stopped and closed when one plays (a close of the window
// during it ends the process from inside its loop).
void CloseIntroVideo();
// -1 while Escape is down, else 0; pumps messages and reads the keyboard.
int EscapeDown();
// Draws the disk icon (not in a window) and opens through the stored routine.
void* OpenWithDiskIcon(const char* name, const char* mode);
extern void* (*StoredOpen)(const char* name, const char* mode);
