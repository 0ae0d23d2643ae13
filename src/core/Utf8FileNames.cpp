#include "Utf8FileNames.h"

#include <QtGlobal>

#ifndef Q_OS_WIN
#include <clocale>
#include <cstdlib>
#include <langinfo.h>
#include <string>
#include <strings.h>
#endif

#ifdef Q_OS_WIN

void UseUtf8FileNames() {}

bool CharacterTypeIsUtf8() { return true; }

#else

bool CharacterTypeIsUtf8()
{
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

void UseUtf8FileNames()
{
    // What the environment asks for (LC_ALL, then LC_CTYPE, then LANG).
    const char* found = std::setlocale(LC_CTYPE, "");
    if (found && CharacterTypeIsUtf8()) return;
    const std::string asked = found ? found : "C";

    // "de_DE.ISO-8859-1" or "de_DE@euro" -> "de_DE.UTF-8"; "C" or "POSIX" -> "C.UTF-8".
    const std::string language = asked.substr(0, asked.find_first_of(".@"));
    std::string candidates[] = {language + ".UTF-8", "C.UTF-8", "C.utf8", "en_US.UTF-8"};
    if (language == "C" || language == "POSIX") candidates[0] = "C.UTF-8";
    for (const std::string& candidate : candidates) {
        if (!std::setlocale(LC_CTYPE, candidate.c_str()) || !CharacterTypeIsUtf8()) continue;
        // LC_ALL overrides LC_CTYPE: when it is set, it is what must change.
        const char* all = std::getenv("LC_ALL");
        setenv(all && *all ? "LC_ALL" : "LC_CTYPE", candidate.c_str(), 1);
        return;
    }
    // No UTF-8 locale on this system at all: leave the character type asked for.
    std::setlocale(LC_CTYPE, asked.c_str());
}

#endif
