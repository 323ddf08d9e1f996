#pragma once
// dng_abort_sniffer: lets long toolkit operations ask whether the user wants to stop. Sniff() may
// be called from several threads at once, so an override must be thread-safe.

class dng_abort_sniffer {
public:
    virtual ~dng_abort_sniffer() = default;

    // Throws dng_exception(dng_error_user_canceled) when the sniffer (may be null) asks to stop.
    static void SniffForAbort(dng_abort_sniffer* sniffer);

protected:
    // Throws to abort; the default never does.
    virtual void Sniff() {}
};
