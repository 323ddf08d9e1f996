#pragma once
// The size the analyze window's processing-status column asks for during a conversion batch,
// worked out from the batch's jobs before they run. A pure function; GUI thread (font metrics).

#include "records.h"

#include <QFont>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>

// Whether a row's text for code carries the row's rename note: only the texts of a written
// output (Done, Overwriting). A row that was skipped or failed wrote nothing, so a note about
// the name its output would have had is not true of it.
bool carriesRenameNote(int code);

// The widths of the processing column for a batch.
// hint: wide enough for every text a row of the batch can show, with a margin of " AAA": each
// progress message with the widest output or source file name in it, and the written-output
// messages followed by the widest pair of a noted row's name (either) and its rename note
// (notes by row, as the batch appends them). The folder messages are left out: a folder can
// be of any length, and the row's tooltip shows it whole. Height: 8/5 of a line.
// The names are ranked by the sum of their characters' advances (kept per character), and only
// the few widest of them are shaped with each message, so the cost grows with the characters
// of the batch's names, not with jobs x messages x shaping.
// done: the width of the widest text a row keeps once its DNG is written ("Done:" with the name
// and the rename note, and the margin): the column can give up the rest, the room of the longer
// step and failure texts, before other columns give way.
// The hint is measured in hintFont, done in cellFont, the font the table draws its cells in (a
// size smaller than the hint's), so that the column gives way down to what its texts need.
struct ProcessingColumnWidths {
    QSize hint;
    int done = 0;
};
ProcessingColumnWidths processingColumnWidths(const QFont& hintFont, const QFont& cellFont,
                                              const QList<ORV_job_item>& jobs,
                                              const QMap<int, QString>& renameNotes);
// Both widths in one font.
inline ProcessingColumnWidths processingColumnWidths(const QFont& font,
                                                     const QList<ORV_job_item>& jobs,
                                                     const QMap<int, QString>& renameNotes) {
    return processingColumnWidths(font, font, jobs, renameNotes);
}
