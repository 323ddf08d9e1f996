#pragma once
// The size the analyze window's processing-status column asks for during a conversion batch,
// worked out from the batch's jobs before they run. A pure function; GUI thread (font metrics).

#include "records.h"

#include <QFont>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>

// Wide enough for every text a row of the batch can show, with a margin of " AAA": each
// progress message with the job's output name or source file name in it, followed by the row's
// rename note (notes by row, as the batch appends them). The folder messages are left out: a
// folder can be of any length, and the row's tooltip shows it whole. Height: 8/5 of a line.
// Whether a row's text for code carries the row's rename note. The refusals of an output name
// (the source itself, a name too long for its folder) name what was refused and wrote nothing,
// so a note about the name's number adds nothing to them.
bool carriesRenameNote(int code);

QSize processingColumnSize(const QFont& font, const QList<ORV_job_item>& jobs,
                           const QMap<int, QString>& renameNotes);
