/*
 * Folds the preferences and the window's existing-file, skip and mosaic choices into one int of
 * job option bits; each test adds its bit on its own, so the result is the union of the tests that
 * hold and their order does not matter.
 */
#include "job_options.h"

#include "records.h"

int jobOptionFlags(const PrefsRecord& prefs, int existingFileIndex, bool skipNonMonochrome,
                   bool suppressMosaic) {
    auto number = [&prefs](const char* key) { return prefs.intValue(QLatin1String(key)); };
    // An empty model text sets no model-change bit, whatever cameraModelChange holds; with text,
    // values 1, 2 and 3 pick prepend, append or replace, and any other value picks none.
    const bool modelText = !prefs.stringValue(QStringLiteral("cameraModelChangeString")).isEmpty();
    const int modelChange = number("cameraModelChange");
    int flags = 0;
    // The bit is set for a value of 0, not for a nonzero one.
    if (number("DNGCompression") == 0)
        flags |= JobCompressLossless;
    if (number("SubtractBlack") != 0)
        flags |= JobSubtractBlack;
    // The combo box always has one of its three entries, so exactly one policy bit is set.
    if (existingFileIndex == 0)
        flags |= JobSkipExisting;
    if (existingFileIndex == 1)
        flags |= JobOverwriteExisting;
    if (existingFileIndex == 2)
        flags |= JobNumberedName;
    if (number("DNGFormat") == 1)
        flags |= JobFloatData;
    if (number("CopyMakernotes") != 0)
        flags |= JobCopyMakernotes;
    if (skipNonMonochrome)
        flags |= JobSkipNonMonochrome;
    if (suppressMosaic)
        flags |= JobSuppressMosaic;
    // PreviewFormat 1 sets only JobConvertPreview; 2 sets it and JobMonochromePreview.
    if (number("PreviewFormat") >= 1)
        flags |= JobConvertPreview;
    if (number("PreviewFormat") == 2)
        flags |= JobMonochromePreview;
    if (number("EqualizationMode") >= 1)
        flags |= JobEqualize;
    if (modelChange == 1 && modelText)
        flags |= JobModelPrepend;
    if (modelChange == 2 && modelText)
        flags |= JobModelAppend;
    if (modelChange == 3 && modelText)
        flags |= JobModelReplace;
    // The make change has no bit: the job's make text carries it.
    if (number("CropMode") != 0)
        flags |= JobCropArea;
    if (number("OutputFilesLocked") != 0)
        flags |= JobReadOnly;
    if (number("SetFileTimes") != 0)
        flags |= JobCopyFileTimes;
    return flags;
}
