/*
 * Makes a random key, turns it into text a person can type and back, and signs and checks text
 * with it. Each kind of signed text has one body builder, shared by the function that signs and
 * the one that verifies, so both hash the same bytes. Signatures are passed around as hexadecimal
 * text; the verifiers check that form first, then decode it and compare raw bytes in verify(). No
 * state is kept between calls.
 */
#include "sync/SyncKey.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

namespace zenspan::SyncKey {

namespace {

const char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// 15 * 8 / 5 = 24 with nothing left over. A size whose bits did not divide by 5 would lose its
// last bits in code().
constexpr int kCodeLength = size * 8 / 5;

// The loop ends before the array's closing zero, so a character outside Latin-1, which toLatin1()
// turns into 0, gives -1 like other foreign characters.
int digit(QChar c) {
    const char ch = c.toUpper().toLatin1();
    if (ch == 'O')
        return 0;
    if (ch == 'I' || ch == 'L')
        return 1;
    for (int i = 0; i < 32; ++i)
        if (kAlphabet[i] == ch)
            return i;
    return -1;
}

} // namespace

QByteArray generate() {
    QByteArray key(size, Qt::Uninitialized);
    QRandomGenerator::system()->generate(key.begin(), key.end());
    return key;
}

QString code(const QByteArray& key) {
    QString out;
    quint32 buffer = 0;
    int bits = 0;
    int written = 0;
    for (const char byte : key) {
        // Only the low `bits` bits still count; older ones drift up and are masked away. The bytes
        // FF 00 give 31, 28 and 0, so "ZW0", with one bit waiting for the next byte.
        buffer = (buffer << 8) | quint8(byte);
        bits += 8;
        while (bits >= 5) {
            if (written > 0 && written % 4 == 0)
                out += QLatin1Char('-');
            out += QLatin1Char(kAlphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
            ++written;
        }
    }
    return out;
}

std::optional<QByteArray> fromCode(const QString& text) {
    QByteArray key;
    quint32 buffer = 0;
    int bits = 0;
    int count = 0;
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        const int value = digit(c);
        // Counting here also stops overlong text at its 25th digit.
        if (value < 0 || ++count > kCodeLength)
            return std::nullopt;
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            key.append(char((buffer >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    // Exactly 24 digits make 120 bits, which fill 15 bytes and leave none behind.
    if (count != kCodeLength)
        return std::nullopt;
    return key;
}

QByteArray sign(const QByteArray& key, const QByteArray& body) {
    return QMessageAuthenticationCode::hash(body, key, QCryptographicHash::Sha256);
}

bool verify(const QByteArray& key, const QByteArray& body, const QByteArray& signature) {
    if (key.size() != size)
        return false; // no key: nothing verifies
    const QByteArray expected = sign(key, body);
    if (expected.size() != signature.size())
        return false;
    unsigned char diff = 0;
    // Gathers the differing bits of all bytes; leaving at the first mismatch would make the time
    // depend on its place.
    for (qsizetype i = 0; i < expected.size(); ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ signature[i]);
    return diff == 0;
}

namespace {

// The three bodies begin with different words, so a digest made for one kind does not pass as
// another.
QByteArray accountCheckBody(const QString& account) { return "account " + account.toUtf8(); }

} // namespace

QString accountCheck(const QByteArray& key, const QString& account) {
    return QString::fromLatin1(sign(key, accountCheckBody(account)).toHex());
}

bool isHexDigest(const QString& text) {
    // 32 bytes of SHA-256 at two digits each. The strict form matters because
    // QByteArray::fromHex() skips characters that are not hexadecimal, so several texts would
    // otherwise decode to one digest.
    if (text.size() != 64)
        return false;
    for (const QChar c : text)
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

namespace {

QByteArray accountFileBody(const QString& account, const QString& keyCheck) {
    return "zenspan-account\n" + account.toUtf8() + '\n' + keyCheck.toUtf8();
}

QByteArray epochFileBody(const QString& epoch, qint64 generation) {
    return "zenspan-epoch\n" + epoch.toUtf8() + '\n' + QByteArray::number(generation);
}

} // namespace

QString accountSignature(const QByteArray& key, const QString& account, const QString& keyCheck) {
    return QString::fromLatin1(sign(key, accountFileBody(account, keyCheck)).toHex());
}

QString epochSignature(const QByteArray& key, const QString& epoch, qint64 generation) {
    return QString::fromLatin1(sign(key, epochFileBody(epoch, generation)).toHex());
}

namespace {

bool verifyHex(const QByteArray& key, const QByteArray& body, const QString& signature) {
    return isHexDigest(signature) && verify(key, body, QByteArray::fromHex(signature.toLatin1()));
}

} // namespace

bool verifyAccountCheck(const QByteArray& key, const QString& account, const QString& keyCheck) {
    return verifyHex(key, accountCheckBody(account), keyCheck);
}

bool verifyAccountSignature(const QByteArray& key, const QString& account, const QString& keyCheck,
                            const QString& signature) {
    return verifyHex(key, accountFileBody(account, keyCheck), signature);
}

bool verifyEpochSignature(const QByteArray& key, const QString& epoch, qint64 generation, const QString& signature) {
    return verifyHex(key, epochFileBody(epoch, generation), signature);
}

} // namespace zenspan::SyncKey
