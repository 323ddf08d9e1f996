/*
 * Turns errno values, source faults, caught exceptions and size checks into short failure phrases.
 * Most functions pick a fixed phrase for the cases they know and fall back on the platform's error
 * texts or on reasonFromMessage for the rest. openFailureReason prefers the source's fault over
 * the decoder's last message, and writeFailureReason rethrows the stored exception to learn its
 * type.
 */
#include "failure_reasons.h"

#include "progress_codes.h"

#include "dng/dng_exceptions.h"
#include "platform/system_error_text.h"
#include "raw/kavorin.h"

#include <cerrno>
#include <system_error>

QString reasonFromMessage(const QString& message) {
    return QString::fromStdString(platform::messageAsReason(message.toStdString()));
}

QString systemErrorReason(int systemError) {
    return QString::fromLocal8Bit(platform::systemErrorText(systemError).c_str());
}

QString nameErrorReason(int systemError) {
    return QString::fromLocal8Bit(platform::nameErrorText(systemError).c_str());
}

QString outputFolderReason(int systemError) {
    // Only these two values get wording about the folder itself; every other value uses the
    // general errno text.
    switch (systemError) {
    case ENOENT:
        return QStringLiteral("the folder does not exist");
    case ENOTDIR:
        return QStringLiteral("not a folder");
    default:
        return systemErrorReason(systemError);
    }
}

QString shortOutputNameReason(const QString& name) {
    return QStringLiteral("the output name \"%1\" is too short").arg(name);
}

QString openFailureReason(const Kavorin& decoder) {
    const QString reason = sourceFaultReason(decoder.source_fault());
    // An empty fault reason means the file itself is not the cause, so the decoder's own message
    // is used instead.
    return !reason.isEmpty() ? reason : reasonFromMessage(QString::fromUtf8(decoder.lastError()));
}

QString sourceFaultReason(const Kavorin_source_fault& fault) {
    switch (fault.kind) {
    case Kavorin_source_fault::kNone:
        return QString();
    case Kavorin_source_fault::kSystemError:
        switch (fault.systemError) {
        // A system error of 0 still means the read failed, only without an errno to name.
        case 0:
            return QStringLiteral("the file cannot be read");
        case ENOENT:
            return QStringLiteral("the file does not exist");
        case ENOTDIR:
            return QStringLiteral("the file does not exist (a folder on its path is a file)");
        default:
            return QStringLiteral("the file cannot be read (%1)")
                .arg(systemErrorReason(fault.systemError));
        }
    case Kavorin_source_fault::kNotRegularFile:
        switch (fault.fileType) {
        case Kavorin_source_fault::kFolder:
            return QStringLiteral("not a regular file (a folder)");
        case Kavorin_source_fault::kPipe:
            return QStringLiteral("not a regular file (a named pipe)");
        case Kavorin_source_fault::kSocket:
            return QStringLiteral("not a regular file (a socket)");
        case Kavorin_source_fault::kDevice:
            return QStringLiteral("not a regular file (a device)");
        case Kavorin_source_fault::kOtherType:
            // kOtherType leaves the switch and shares the plain phrase below with any file type
            // value not listed here.
            break;
        }
        return QStringLiteral("not a regular file");
    case Kavorin_source_fault::kEmpty:
        return QStringLiteral("the file is empty");
    case Kavorin_source_fault::kEndsEarly:
        // The bytes actually present come first, then the bytes the decoder needed.
        return QStringLiteral("the file ends early (%1 of %2 bytes)")
            .arg(groupedDigits(fault.size), groupedDigits(fault.needed));
    case Kavorin_source_fault::kChanged:
        return QStringLiteral("the file changed while it was converted");
    }
    // Reached only for a kind value outside the listed enumerators.
    return QString();
}

QString writeFailureReason(const std::exception_ptr& failure) {
    if (!failure)
        return QString();
    // Rethrowing is how the type held by an exception_ptr is learned; the specific handlers come
    // before the std::exception one, so that they are the ones chosen.
    try {
        std::rethrow_exception(failure);
    } catch (const dng_exception& error) {
        if (error.SystemError() != 0)
            return nameErrorReason(error.SystemError());
        return reasonFromMessage(QString::fromUtf8(error.what()));
    } catch (const std::system_error& error) {
        // Only codes of the generic or system category are handed on as error numbers; codes of
        // any other category use the message text.
        if (error.code().category() == std::generic_category() ||
            error.code().category() == std::system_category())
            return nameErrorReason(error.code().value());
        return reasonFromMessage(QString::fromUtf8(error.what()));
    } catch (const std::bad_alloc&) {
        return QStringLiteral("out of memory");
    } catch (const std::exception& error) {
        return reasonFromMessage(QString::fromUtf8(error.what()));
    } catch (...) {
        // An exception of unknown type gives an empty reason, meaning nothing is known.
        return QString();
    }
}

QString smallFrameReason(unsigned columns, unsigned rows) {
    return QStringLiteral("frame %1 x %2 is smaller than %3 x %4")
        .arg(columns)
        .arg(rows)
        .arg(kMinFrameColumns)
        .arg(kMinFrameRows);
}

QString emptyCropReason(std::uint32_t columns, std::uint32_t rows, int left, int top, int right,
                        int bottom) {
    return QStringLiteral(
               "the crop margins leave no picture (frame %1 x %2, margins %3, %4, %5, %6)")
        .arg(columns)
        .arg(rows)
        .arg(left)
        .arg(top)
        .arg(right)
        .arg(bottom);
}
