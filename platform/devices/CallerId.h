#pragma once
// The caller-ID box: how many telephone lines it watches and the caller's number on each.
//
// CallerIdDevice is the interface the main window polls. TelephoneLibrary loads the box's
// vendor library "libTelephone.so" (found beside the program); CallerIdSimulator plays back
// numbers that tests and the demo feed in.
//
// ABI assumed of libTelephone.so (C linkage, the platform's default calling convention):
//   int32_t SW_Init(void);                                  result ignored
//   int32_t SW_SetType(uint32_t type);                      result ignored; called with 1
//   int32_t SW_GetCount(void);                              number of lines
//   int32_t SW_ReceiveCID(uint32_t line, char16_t *buffer); buffer holds 17 UTF-16 units
// SW_ReceiveCID returns -1 to stop polling for this round, 0 when nothing arrived on the
// line, and any other value when it wrote the caller's number into the buffer as a
// null-terminated UTF-16 string. Call order: SW_Init, SW_SetType(1), SW_GetCount once at
// start, then each poll SW_GetCount and SW_ReceiveCID for lines 0 .. count-1.

#include "platform/devices/DeviceLibrary.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

class CallerIdDevice
{
public:
    // What one line gave on a poll.
    enum class Receive { Stop, Nothing, Number };

    virtual ~CallerIdDevice() = default;
    virtual void init() = 0;                 // SW_Init
    virtual void setType(unsigned type) = 0; // SW_SetType
    virtual int lineCount() = 0;             // SW_GetCount
    // SW_ReceiveCID: on Number, `number` holds the caller's number.
    virtual Receive receive(unsigned line, QString &number) = 0;
};

// Buffer size of SW_ReceiveCID, in UTF-16 units including the terminating null.
constexpr int CallerIdBufferChars = 17;

class TelephoneLibrary final : public CallerIdDevice
{
public:
    static QString fileName() { return QStringLiteral("libTelephone.so"); }

    // Loads the library and its four functions; null with `error` set when the file is
    // missing or lacks one of them.
    static std::unique_ptr<TelephoneLibrary> load(const QString &path, QString &error);

    void init() override;
    void setType(unsigned type) override;
    int lineCount() override;
    Receive receive(unsigned line, QString &number) override;

private:
    explicit TelephoneLibrary(const QString &path);
    DeviceLibrary m_library;
    int (*m_init)() = nullptr;
    int (*m_setType)(unsigned) = nullptr;
    int (*m_getCount)() = nullptr;
    int (*m_receive)(unsigned, char16_t *) = nullptr;
};

// A box whose lines are fed by hand: each fed number is given once, in the order fed, on
// its line's next poll; stopAt() makes one poll of a line answer Stop.
class CallerIdSimulator final : public CallerIdDevice
{
public:
    explicit CallerIdSimulator(int lines = 1) : m_lines(lines) {}

    void feed(unsigned line, const QString &number) { m_pending[line].append(number); }
    void stopAt(unsigned line) { m_stops[line]++; }
    void setLines(int lines) { m_lines = lines; }

    int initCalls() const { return m_initCalls; }
    QList<unsigned> typesSet() const { return m_types; }
    int polls() const { return m_polls; }      // SW_GetCount calls
    QList<unsigned> linesAsked() const { return m_asked; }

    void init() override { ++m_initCalls; }
    void setType(unsigned type) override { m_types.append(type); }
    int lineCount() override;
    Receive receive(unsigned line, QString &number) override;

private:
    int m_lines;
    int m_initCalls = 0;
    int m_polls = 0;
    QList<unsigned> m_types;
    QList<unsigned> m_asked;
    QMap<unsigned, QStringList> m_pending;
    QMap<unsigned, int> m_stops;
};
