#pragma once
// The option bits of a conversion job, decided from the preferences and the main window's
// processing and existing-file choices when a batch starts. A pure function.

#include "prefs_record.h"

// existingFileIndex: 0 skip, 1 overwrite, 2 numbered name.
int jobOptionFlags(const PrefsRecord& prefs, int existingFileIndex, bool skipNonMonochrome,
                   bool suppressMosaic);
