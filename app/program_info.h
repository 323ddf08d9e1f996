#pragma once
// The program's version as the about box shows it, and the maker's web addresses (configuration
// values; the web host comes from the build's ORVANE_WEB_HOST).

#include <QString>

inline const QString kProgramVersionText = QStringLiteral("1.1.3 Release");
constexpr int kProgramBuildNumber = 46;

// The architecture the program was built for, in the Windows naming the about box uses.
#if defined(__x86_64__) || defined(_M_X64)
inline const QString kProgramArchitecture = QStringLiteral("x64");
#elif defined(__i386__) || defined(_M_IX86)
inline const QString kProgramArchitecture = QStringLiteral("x86");
#elif defined(__aarch64__) || defined(_M_ARM64)
inline const QString kProgramArchitecture = QStringLiteral("ARM64");
#else
inline const QString kProgramArchitecture = QStringLiteral("unk");
#endif

// The product page without scheme, with its campaign query; the splash links to it over https.
inline const QString productPageAddress =
    QStringLiteral(ORVANE_WEB_HOST "/Orvane?utm_source=program&utm_medium=splash&utm_campaign=orvane1");
// The support-contact page, a whole https address.
inline const QString supportPageAddress = QStringLiteral(
    "https://" ORVANE_WEB_HOST "/contact/Orvane?utm_source=program&utm_medium=support&utm_campaign=orvane1");
