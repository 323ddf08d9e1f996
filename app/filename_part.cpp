#include "filename_part.h"

#include <QLineEdit>

namespace {

// Role of the item flags in the combo box's standard item model (Qt::UserRole - 1);
// the integer 0 there makes an entry unselectable and greyed out.
constexpr int kItemFlagsRole = 255;

// The date layouts of entries 9..16 as QDateTime::toString formats ("yy", not the "YY" shown).
const char* const kDateFormats[] = {"ddMM",     "MMdd",     "ddMMyy", "MMddyy",
                                    "ddMMyyyy", "MMddyyyy", "yyMMdd", "yyyyMMdd"};

} // namespace

const QStringList& filenamePartItems() {
    static const QStringList items = {
        QStringLiteral("-- Source filename"), QStringLiteral("  Filename"),
        QStringLiteral("  FILENAME"),         QStringLiteral("  filename"),
        QStringLiteral("-- Sequence number"), QStringLiteral("  2 digit"),
        QStringLiteral("  3 digit"),          QStringLiteral("  4 digit"),
        QStringLiteral("-- EXIF date"),       QStringLiteral("  ddMM"),
        QStringLiteral("  MMdd"),             QStringLiteral("  ddMMYY"),
        QStringLiteral("  MMddYY"),           QStringLiteral("  ddMMYYYY"),
        QStringLiteral("  MMddYYYY"),         QStringLiteral("  YYMMdd"),
        QStringLiteral("  YYYYMMdd")};
    return items;
}

Orvane_FolderValidator::Orvane_FolderValidator(QObject* parent)
    : QValidator(parent),
      m_forbidden(QStringLiteral("[\\\\/|:\\>\\<\\?\\\"\\*]"), Qt::CaseSensitive, QRegExp::RegExp) {}

QValidator::State Orvane_FolderValidator::validate(QString& input, int& position) const {
    const int at = m_forbidden.indexIn(input);
    if (at < 0)
        return Acceptable;
    position = at;
    return Invalid;
}

void Orvane_FolderValidator::fixup(QString& input) const {
    input.remove(m_forbidden);
}

Orvane_FilenamePart::Orvane_FilenamePart(QWidget* parent) : QComboBox(parent) {
    addItems(filenamePartItems());
    for (int header : {kPartSourceHeader, kPartSequenceHeader, kPartDateHeader})
        setItemData(header, 0, kItemFlagsRole);
    // Editable with an empty edit text: the current index stays 0, the current text is empty,
    // so a fresh box contributes nothing until a token is chosen or text is typed.
    setEditable(true);
    setEditText(QString());
    m_validator = new Orvane_FolderValidator(this);
    setValidator(m_validator);
}

Orvane_FilenamePart::~Orvane_FilenamePart() = default;

QString filenamePartText(const QComboBox* box, const QString& baseName, const QDateTime& date,
                         int sequence, bool& usesSequence) {
    usesSequence = false;
    const int index = box->currentIndex();
    const int entry = qBound(0, index, kPartCount - 1);
    const QString text = box->currentText();
    if (text != filenamePartItems().at(entry))
        return text; // free text, or a token entry that was edited afterwards

    switch (entry) {
    case kPartName:
        return baseName;
    case kPartNameUpper:
        return baseName.toUpper();
    case kPartNameLower:
        return baseName.toLower();
    case kPartSequence2:
    case kPartSequence3:
    case kPartSequence4: {
        usesSequence = true;
        const int width = entry - kPartSequence2 + 2;
        // A field width pads but never truncates: 123 stays 123 with two digits.
        return QStringLiteral("%1").arg(sequence, width, 10, QLatin1Char('0'));
    }
    case kPartSourceHeader:
    case kPartSequenceHeader:
    case kPartDateHeader:
        return QString();
    default:
        // QDateTime::toString gives an empty text for a null date.
        return date.toString(QLatin1String(kDateFormats[entry - kPartDateFirst]));
    }
}

void setFilenamePartValue(QComboBox* box, const QString& savedValue, bool keyExisted,
                          bool isFirst) {
    // A saved text bypasses the box's validator; strip what could not have been typed, so that
    // an edited settings store cannot put a folder separator or a drive colon into the name.
    QString value = savedValue;
    Orvane_FolderValidator().fixup(value);
    const int entry = filenamePartItems().indexOf(value);
    if (entry >= 0) {
        box->setCurrentIndex(entry);
        // Selecting the entry that is already current does not rewrite the edit text; the
        // restored box must show (and produce) the saved entry all the same.
        if (box->currentText() != value)
            box->setEditText(value);
    } else if (!value.isEmpty()) {
        box->setEditText(value);
    } else if (isFirst) {
        box->setCurrentIndex(kPartName);
        if (box->currentText() != filenamePartItems().at(kPartName))
            box->setEditText(filenamePartItems().at(kPartName));
    } else if (keyExisted) {
        box->setEditText(QString());
    }
}
