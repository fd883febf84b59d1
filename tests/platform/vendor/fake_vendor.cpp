// A stand-in for the vendors' device libraries: one shared library with the C functions of
// the caller-ID box, the SMS gateway, the card reader, the payment library and the pole
// display, so that their loaders are tried against a real file. Each call is written to a
// log that Fake_Log() gives back.

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

std::string g_log;

void note(const std::string &call)
{
    if (!g_log.empty())
        g_log += ';';
    g_log += call;
}

} // namespace

extern "C" {

const char *Fake_Log() { return g_log.c_str(); }
void Fake_ClearLog() { g_log.clear(); }

// --- caller-ID box ---

int32_t SW_Init()
{
    note("SW_Init");
    return 0;
}

int32_t SW_SetType(uint32_t type)
{
    note("SW_SetType " + std::to_string(type));
    return 0;
}

int32_t SW_GetCount()
{
    note("SW_GetCount");
    return 2;
}

// Line 0 has a call; line 1 fills the whole 17-unit buffer without a terminator; any other
// line stops the round.
int32_t SW_ReceiveCID(uint32_t line, char16_t *buffer)
{
    note("SW_ReceiveCID " + std::to_string(line));
    if (line == 0) {
        const char16_t number[] = u"13800138000";
        std::memcpy(buffer, number, sizeof number);
        return 1;
    }
    if (line == 1) {
        for (int i = 0; i < 17; ++i)
            buffer[i] = u'9';
        return 1;
    }
    return -1;
}

// --- SMS gateway ---

int32_t SkInit(const char *endpoints, const char *user, const char *password, int32_t, const char *, int32_t,
               const char *, const char *)
{
    note(std::string("SkInit ") + endpoints + ' ' + user);
    return std::strcmp(password, "pw") == 0 ? 0 : 7011;
}

int32_t SkLogout()
{
    note("SkLogout");
    return 0;
}

// The numbers go back as the sent ones, cut to the buffer's capacity.
int32_t SkMultiSend(int32_t contentType, const char *, const char *, const char *numbers, const char *message,
                    char *successBuffer, char *, int32_t *successSize, int32_t *failureSize)
{
    note("SkMultiSend " + std::to_string(contentType) + ' ' + numbers + ' ' + message);
    const int32_t n = std::min<int32_t>(int32_t(std::strlen(numbers)), *successSize);
    std::memcpy(successBuffer, numbers, size_t(n));
    *successSize = n;
    *failureSize = 0;
    return 0;
}

int32_t SkQueryAccu(int32_t *balance)
{
    note("SkQueryAccu");
    *balance = 1234;
    return 0;
}

// Refuses every text and fills the whole 200-byte buffer without a terminator.
int32_t SkCheckContent(const char *message, char *errorBuffer)
{
    note(std::string("SkCheckContent ") + message);
    std::memset(errorBuffer, 'x', 200);
    return 7035;
}

int32_t SkModifyPwd(const char *newPassword)
{
    note(std::string("SkModifyPwd ") + newPassword);
    return 0;
}

// --- card reader ---

const wchar_t *Read_4442() { return L"4442001"; }
const wchar_t *Read_M1() { return L" 04A1B2 "; }

// --- payment library ---

void initialization_Pay() { note("initialization_Pay"); }

// Pays the code "PAID"; throws for the code "THROW", as a broken library might.
int32_t Zfb_Pay(const char *payCode, const char *orderId, const char *operatorName, double yuan, char **message)
{
    note(std::string("Zfb_Pay ") + payCode + " " + orderId + " " + operatorName + " " + std::to_string(yuan));
    static char text[] = "done";
    *message = text;
    if (std::string(payCode) == "THROW")
        throw std::runtime_error("service down");
    return std::string(payCode) == "PAID" ? 1 : 0;
}

int32_t Wx_Pay(const char *payCode, const char *orderId, const char *operatorName, double yuan, char **)
{
    note(std::string("Wx_Pay ") + payCode + " " + orderId + " " + operatorName + " " + std::to_string(yuan));
    return std::string(payCode) == "PAID" ? 1 : 0;
}

void FreeDll() { note("FreeDll"); }

// --- pole display ---

// Port 9 is missing; the bytes sent are logged in hex.
int32_t com_init(int32_t port, uint32_t baud)
{
    note("com_init " + std::to_string(port) + " " + std::to_string(baud));
    return port == 9 ? 0 : 1;
}

int32_t com_send(const char *data, int32_t length)
{
    static const char hex[] = "0123456789abcdef";
    std::string text = "com_send";
    for (int32_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        text += ' ';
        text += hex[c >> 4];
        text += hex[c & 15];
    }
    note(text);
    return 1;
}

int32_t com_rest()
{
    note("com_rest");
    return 1;
}

} // extern "C"
