#pragma once

#include <QByteArray>
#include <QString>

// A passphrase cipher on byte buffers, kept for completeness: nothing in the application
// uses it, and it protects nothing. It is AES-256 in ECB mode (every 16-byte block on its
// own), keyed with the passphrase's UTF-8 bytes as they are (at most 32, zero-filled): no key
// derivation, no initialisation vector and no authentication, so equal blocks encrypt alike
// and anyone may change the data unseen. Do not use it to keep anything secret.
//
// Encryption fills a last, shorter block with spaces (0x20); data of a multiple of 16 bytes
// get no extra block, and empty data give empty output. Decryption does not remove those
// spaces; data whose length is not a multiple of 16 decrypt to empty data.
class AESDataAdditions
{
public:
    static constexpr int kBlockSize = 16;
    static constexpr int kKeySize = 32;

    // A null or empty passphrase is the all-zero key.
    static QByteArray AESEncryptWithPassphrase(const QByteArray& data, const QString& passphrase);
    static QByteArray AESDecryptWithPassphrase(const QByteArray& data, const QString& passphrase);
};
