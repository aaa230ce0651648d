// Sending and reading on a TSockConnection: the byte stream of a connection
// once it is made.

#include "SockConn.h"

#include "ReplyLine.h"
#include "SockConst.h"
#include "SockErrors.h"
#include "core/Sjis.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>

// ---------------------------------------------------------------- sending

void TSockConnection::SendAll(const char *data, qsizetype length, bool countPackets)
{
    // The span keeps one TimeOut running over the whole send, including every nested wait, and a
    // cancel or time-out ends the loop below.
    TimedSpan span(*this);
    qsizetype sent = 0;
    while (sent < length && !Interrupted()) {
        const ssize_t n = ::send(m_socket, data + sent, size_t(length - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            if (countPackets) {
                // Only SendFile passes true, so BytesSent counts file data alone. OnPacketSent
                // fires once per accepted send call, so one chunk sent in two partial sends fires
                // it twice.
                m_bytesSent += qint32(n);
                if (OnPacketSent)
                    OnPacketSent(this);
            }
        } else if (n == 0) {
            break;
        } else {
            // A would-block only means the send buffer is full, so it waits for writability and
            // retries. Any other failure raises ESockError here.
            CheckSocketError(WsaEWouldBlock);
            WaitForOutput();
        }
    }
    // Turns a cancel or time-out that stopped the loop into EAbortError.
    RaiseIfInterrupted(sSendAborted);
}

void TSockConnection::SendBuffer(const char *data, int length)
{
    ReportStatus(4, QStringLiteral("Sending Buffer"));
    qsizetype size = length;
    // With length 0 the NUL is searched within LineLimit bytes. For 70,000 bytes without a NUL,
    // qstrnlen returns 65,536, which equals LineLimit, so the range check fires. A negative length
    // fails too.
    if (length == 0)
        size = qstrnlen(data, LineLimit);
    if (size < 0 || (length == 0 && size >= LineLimit))
        throw Exception(sRangeCheck);
    SendAll(data, size, false);
}

void TSockConnection::Write(const QString &text)
{
    ReportStatus(8, QStringLiteral("Write"));
    // Sent as a NUL-terminated text: a NUL inside it ends it.
    const QByteArray bytes = sjis::encode(text);
    // Passing 0 makes the encoded text go out up to its first NUL, so a text of 65,536 or more
    // encoded bytes raises the range check.
    SendBuffer(bytes.constData(), 0);
}

void TSockConnection::Writeln(const QString &text)
{
    ReportStatus(8, QStringLiteral("Writeln"));
    // The CRLF is appended before encoding, so the line and its ending go out in one send.
    Write(text + QStringLiteral("\r\n"));
}

void TSockConnection::OpenLocalFile(QFile &file)
{
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
}

void TSockConnection::SendFile(const QString &fileName)
{
    ReportStatus(8, QStringLiteral("SendFile"));
    QFile file(fileName);
    OpenLocalFile(file);
    // The chunk buffer is m_lineBuffer, which must hold at least LineLimit bytes.
    char *buffer = m_lineBuffer.data();
    while (!m_canceled && !file.atEnd()) {
        const qint64 n = file.read(buffer, LineLimit);
        if (n < 0)
            throw EInOutError(QStringLiteral("Cannot read file \"%1\". %2")
                                  .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        if (n == 0)
            break;
        SendAll(buffer, n, true);
        QCoreApplication::processEvents();
    }
    // The flag is cleared so the next operation is not aborted at once.
    if (m_canceled) {
        m_canceled = false;
        throw EAbortError(sSendAborted);
    }
}

// ---------------------------------------------------------------- reading

QString TSockConnection::ReadLn()
{
    ReportStatus(8, QStringLiteral("ReadLn"));
    TimedSpan span(*this);
    char *buffer = m_lineBuffer.data();
    QByteArray line;
    for (;;) {
        // The peek is capped at the room left, so a line can never grow past LineLimit.
        const qsizetype room = LineLimit - line.size();
        if (room == 0)
            throw Exception(sLineTooLong);
        const ssize_t n = ::recv(m_socket, buffer, size_t(room), MSG_PEEK);
        if (n == 0) {
            // The peer closed: a line it did not finish is no line.
            line.clear();
            break;
        }
        if (n < 0) {
            // A socket that is not connected gives an empty line with LastErrorNo set to
            // WsaENotConn, not an exception.
            if (errno == ENOTCONN) {
                m_lastErrorNo = WsaENotConn;
                line.clear();
                break;
            }
            CheckSocketError(WsaEWouldBlock);
            WaitForInput();
        } else {
            // Take the bytes up to the LF only; the rest stays in the socket.
            const auto *lf = static_cast<const char *>(std::memchr(buffer, '\n', size_t(n)));
            // If the peek shows "220 OK\r\nNEXT", the LF is at index 7, so wanted is 8 and "NEXT"
            // stays queued.
            const qsizetype wanted = lf ? lf - buffer + 1 : n;
            const ssize_t got = ::recv(m_socket, buffer, size_t(wanted), 0);
            if (got > 0)
                line.append(buffer, got);
            ArmRead();
            // A short second recv loops back to peek again until the LF itself is taken.
            if (lf && got == wanted)
                break;
            QCoreApplication::processEvents();
        }
        RaiseIfInterrupted(sReadLnAborted);
    }
    return sjis::decode(line);
}

QByteArray TSockConnection::Read(int count)
{
    ReportStatus(8, QStringLiteral("Read( %1 )").arg(count));
    if (count < 0 || count > LineLimit)
        throw Exception(sRangeCheck);
    char *buffer = m_lineBuffer.data();
    // Count 0 reads only what is pending now. Nothing pending returns empty, and a closed peer
    // peeks 0, so the loop below never runs.
    if (count == 0) {
        const ssize_t pending = ::recv(m_socket, buffer, LineLimit, MSG_PEEK);
        if (pending < 0) {
            CheckSocketError(WsaEWouldBlock);
            return {};
        }
        count = int(pending);
    }
    TimedSpan span(*this);
    QByteArray data;
    while (data.size() < count) {
        const ssize_t n = ::recv(m_socket, buffer, size_t(count - data.size()), 0);
        if (n == 0)
            break; // the peer closed
        if (n > 0) {
            data.append(buffer, n);
            ArmRead();
            continue;
        }
        CheckSocketError(WsaEWouldBlock);
        WaitForInput();
        RaiseIfInterrupted(sSendAborted);
    }
    return data;
}

QString TSockConnection::ReadReplyLine()
{
    const QString line = ReadLn();
    m_lastReply = line;
    m_replyNumber = 0;
    // An empty line (peer closed) leaves ReplyNumber at 0 and is not reported.
    if (!line.isEmpty()) {
        ReportStatus(1, line);
        m_replyNumber = parseReplyNumber(line);
    }
    return line;
}

QString TSockConnection::Transaction(const QString &command)
{
    ReportStatus(8, QStringLiteral("Transaction"));
    // Reset first, so a failed send leaves ReplyNumber at 0.
    m_replyNumber = 0;
    Writeln(command);
    return ReadReplyLine();
}

bool TSockConnection::DataAvailable()
{
    ReportStatus(8, QStringLiteral("Data Available"));
    char byte;
    // Never waits: it is false when nothing is pending, when the peer closed, or on an error.
    return ::recv(m_socket, &byte, 1, MSG_PEEK) >= 1;
}

void TSockConnection::ClearInput()
{
    ReportStatus(8, QStringLiteral("Clearing Input"));
    // One recv discards at most LineLimit bytes, so a longer backlog is only partly cleared.
    if (::recv(m_socket, m_lineBuffer.data(), LineLimit, 0) > 0)
        ArmRead();
}
