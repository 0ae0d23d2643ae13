#pragma once

// Makes the C library's character type UTF-8, whatever locale the process was
// started with (none at all, as under a service or in a container: "C").
//
// File names are UTF-8 to the program and to Qt, but the BitTorrent library
// decides from the locale variables whether paths need converting and then
// converts them through the C library's multibyte functions: under a locale
// that is not UTF-8 every character beyond ASCII becomes '.', so it cannot
// open, hash or move a file whose name is not ASCII. Every executable calls
// this first thing in main(), before the
// application object exists. It switches only the character type (to the
// same language in UTF-8 when that exists, else C.UTF-8) and puts the choice
// into the environment, so that it survives a later setlocale(LC_ALL, "")
// (the application object makes one, and so does the web engine) and reaches
// the processes the program starts. A UTF-8 locale is left as it is.
// Does nothing on Windows, where the library speaks to the system in UTF-16.
void UseUtf8FileNames();

// True when the C library's current character type is UTF-8.
bool CharacterTypeIsUtf8();
