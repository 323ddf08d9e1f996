/*
 * Forwards an abort check to the sniffer's Sniff, and does nothing when the sniffer is null.
 */
#include "dng_abort_sniffer.h"

void dng_abort_sniffer::SniffForAbort(dng_abort_sniffer* sniffer) {
    if (sniffer != nullptr)
        sniffer->Sniff();
}
