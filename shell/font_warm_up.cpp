/*
 * Runs FcInit on its own thread; finish() skips an unstarted or already joined one.
 */
#include "shell/font_warm_up.h"

#ifdef ARCAVO_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

FontWarmUp::FontWarmUp() {
#ifdef ARCAVO_FONTCONFIG
    thread_ = std::thread([] { FcInit(); });
#endif
}

void FontWarmUp::finish() {
    if (thread_.joinable()) thread_.join();
}
