#include "manual_document.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QTextTableFormat>

namespace {

// Thin grey rules and a little room in every cell; tables span the text width.
void styleTables(QTextDocument& document) {
    QTextFrame* root = document.rootFrame();
    for (QTextFrame* frame : root->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (!table)
            continue;
        QTextTableFormat format = table->format();
        format.setBorder(0.5);
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderBrush(QColor(150, 150, 150));
        format.setCellSpacing(0);
        format.setCellPadding(3);
        format.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table->setFormat(format);
    }
}

// Code spans and code blocks in a fixed-pitch face of the body text's size. The
// Markdown reader gives them the platform's fixed font (the only text with a font family of its
// own), which is not fixed-pitch on every platform, the build's offscreen one among them.
void fixCodeFont(QTextDocument& document, qreal pointSize) {
    QTextCharFormat mono;
    mono.setFontFamily(QStringLiteral("DejaVu Sans Mono"));
    mono.setFontStyleHint(QFont::Monospace);
    mono.setFontFixedPitch(true);
    mono.setFontPointSize(pointSize);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const bool codeBlock = block.blockFormat().hasProperty(QTextFormat::BlockCodeFence) ||
                               block.blockFormat().hasProperty(QTextFormat::BlockCodeLanguage);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!codeBlock && !fragment.charFormat().hasProperty(QTextFormat::FontFamily))
                continue;
            QTextCursor cursor(&document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(mono);
        }
    }
}

} // namespace

std::unique_ptr<QTextDocument> manualDocument(const QString& markdown) {
    auto document = std::make_unique<QTextDocument>();
    QFont body(QStringLiteral("DejaVu Sans"), 10);
    body.setStyleHint(QFont::SansSerif);
    document->setDefaultFont(body);
    document->setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);
    styleTables(*document);
    fixCodeFont(*document, body.pointSizeF());
    return document;
}

bool writeManualPdf(const QString& markdown, const QString& pdfPath, QString& error) {
    const std::unique_ptr<QTextDocument> document = manualDocument(markdown);

    // Typeset into memory first, so a failed run leaves no half-written PDF behind.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setTitle(QStringLiteral("Orvane Manual"));
        writer.setCreator(QStringLiteral("Orvane"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        // An unpaginated document prints with 2 cm margins and a page number on each page.
        document->print(&writer);
    }
    pdf.close();
    if (pdf.data().isEmpty()) {
        error = QStringLiteral("the PDF writer produced nothing");
        return false;
    }

    QSaveFile file(pdfPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf.data()) != pdf.data().size() ||
        !file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
