#pragma once
// The user manual as a typeset document: its Markdown text laid out with the manual's fonts and
// table style, and written as a PDF with Qt's own PDF writer. Needs a QGuiApplication (fonts);
// GUI thread only.

#include <QString>

#include <memory>

class QTextDocument;

// The manual's Markdown text (GitHub dialect: tables, code blocks) as a document.
std::unique_ptr<QTextDocument> manualDocument(const QString& markdown);

// Typesets the Markdown text into an A4 PDF at pdfPath, replacing any earlier file only once the
// new one is complete. Returns false with the reason in `error` when it cannot be written.
bool writeManualPdf(const QString& markdown, const QString& pdfPath, QString& error);
