#include "FontConfigWarmUp.h"

#ifdef QUILLFEN_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

CFontConfigWarmUp::CFontConfigWarmUp()
{
#ifdef QUILLFEN_FONTCONFIG
    // Fontconfig makes its configuration once, whichever thread asks first;
    // Qt's font database asks again later and finds it made.
    m_reading = std::thread([] { FcInit(); });
#endif
}

CFontConfigWarmUp::~CFontConfigWarmUp() { Wait(); }

void CFontConfigWarmUp::Wait()
{
    if (m_reading.joinable()) m_reading.join();
}
