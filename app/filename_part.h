#pragma once
// One part of the output-name template: an editable combo box that offers the source-name,
// sequence and date tokens and also takes free text, with a validator that refuses characters
// a file name cannot hold. GUI thread only; the validator is a Qt child of its box.

#include <QComboBox>
#include <QDateTime>
#include <QRegExp>
#include <QString>
#include <QStringList>
#include <QValidator>

// Refuses and strips the nine characters that Windows file names cannot hold:
// \ / | : > < ? " *
class Orvane_FolderValidator : public QValidator {
    Q_OBJECT
public:
    explicit Orvane_FolderValidator(QObject* parent = nullptr);

    // Acceptable without a forbidden character; otherwise Invalid with position at the first.
    State validate(QString& input, int& position) const override;
    // Removes every forbidden character.
    void fixup(QString& input) const override;

private:
    QRegExp m_forbidden;
};

class Orvane_FilenamePart : public QComboBox {
    Q_OBJECT
public:
    explicit Orvane_FilenamePart(QWidget* parent = nullptr);
    ~Orvane_FilenamePart() override;

    Orvane_FolderValidator* folderValidator() const { return m_validator; }

private:
    Orvane_FolderValidator* m_validator;
};

// The 17 entries of every name-part box, in box order. Indices 0, 4 and 8 are disabled group
// headers; the token entries start with two blanks, which are part of the text.
const QStringList& filenamePartItems();

enum FilenamePartIndex : int {
    kPartSourceHeader = 0,
    kPartName = 1,
    kPartNameUpper = 2,
    kPartNameLower = 3,
    kPartSequenceHeader = 4,
    kPartSequence2 = 5,
    kPartSequence3 = 6,
    kPartSequence4 = 7,
    kPartDateHeader = 8,
    kPartDateFirst = 9,
    kPartDateLast = 16,
    kPartCount = 17
};

// The text one box contributes to an output name. A box whose current text is exactly its
// current entry produces that token (usesSequence tells whether it was a sequence token);
// any other text is free text and is used as typed. A null date gives an empty date part;
// zero padding never cuts a longer number.
QString filenamePartText(const QComboBox* box, const QString& baseName, const QDateTime& date,
                         int sequence, bool& usesSequence);

// Restores a saved part: an entry text selects that entry, other text becomes the edit text;
// an empty value gives the first box the source-name token and empties another box only when
// the saved key existed. Characters the validator refuses are stripped from the value first.
void setFilenamePartValue(QComboBox* box, const QString& savedValue, bool keyExisted,
                          bool isFirst);
