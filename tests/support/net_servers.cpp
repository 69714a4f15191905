/*
 * Reaches local helper servers whose folder sits beside the test's working folder. Ports come from
 * a servers.txt listing. Mail arrives as a .txt summary and .eml pair named after the recipient.
 * PatternBytes and Sha256Hex give reproducible payloads and digests to compare.
 */
#include "support/net_servers.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

namespace testsupport {

namespace {

// The test's working folder is tests/work/<exe>; the servers live in tests/work/net.
const wchar_t* const kServerFolder = L"..\\net\\";

std::string MailBase(const std::string& recipient)
{
    std::string name;
    for (char c : recipient) name += (isalnum(static_cast<unsigned char>(c)) || strchr("-_.@", c)) ? c : '_';
    return name;
}

} // namespace

int NetServerPort(const std::string& name)
{
    std::string listing;
    if (!ReadBytes(std::wstring(kServerFolder) + L"servers.txt", listing)) return 0;
    std::istringstream lines(listing);
    std::string key;
    int port = 0;
    // Reads name and port pairs. A missing file, an unknown name or a malformed pair before the
    // match gives 0.
    while (lines >> key >> port)
        if (key == name) return port;
    return 0;
}

std::wstring ServerUrl(const std::wstring& path)
{
    return L"http://127.0.0.1:" + std::to_wstring(NetServerPort("http")) + path;
}

std::string PatternBytes(size_t n)
{
    std::string bytes(n, '\0');
    // Byte i is (i*31+7) mod 256, e.g. bytes 0, 1 and 9 are 7, 38 and 30.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
    return bytes;
}

bool WaitForMail(const std::string& recipient, std::string& summary, std::string& raw, int ms)
{
    std::wstring name;
    for (char c : MailBase(recipient)) name += static_cast<wchar_t>(c);
    const std::wstring path = std::wstring(kServerFolder) + L"mail\\" + name;
    // Polls every 50 ms, about ms/50+1 tries; with ms 0 it still tries once.
    for (int waited = 0; waited <= ms; waited += 50) {
        if (ReadBytes(path + L".txt", summary)) return ReadBytes(path + L".eml", raw);
        Sleep(50);
    }
    return false;
}

void ForgetMail(const std::string& recipient)
{
    std::wstring name;
    for (char c : MailBase(recipient)) name += static_cast<wchar_t>(c);
    const std::wstring path = std::wstring(kServerFolder) + L"mail\\" + name;
    DeleteFileW((path + L".txt").c_str());
    DeleteFileW((path + L".eml").c_str());
}

std::string Sha256Hex(const std::string& bytes)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    // Stays empty if any CryptoAPI step fails; otherwise it becomes 64 lowercase hex characters.
    std::string out;
    if (CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) {
        if (CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash)) {
            BYTE digest[32];
            DWORD size = sizeof(digest);
            if (CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0) &&
                CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0)) {
                char hex[3];
                for (DWORD i = 0; i < size; ++i) {
                    snprintf(hex, sizeof(hex), "%02x", digest[i]);
                    out += hex;
                }
            }
            CryptDestroyHash(hash);
        }
        CryptReleaseContext(provider, 0);
    }
    return out;
}

} // namespace testsupport
