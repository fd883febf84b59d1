#pragma once
// U_Public: the session state shared by every window, the SQL gateway and the typed-call
// pattern. Every use of the server connection and the proxy happens under the one session
// lock, from the probe to reading the call's results.

#include "core/pCCU.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDateTime>
#include <QIODevice>
#include <QReadWriteLock>
#include <QRecursiveMutex>
#include <QString>

#include <functional>

// --- session fields ---
extern QString sGUID;                     // "qzorin-" + 32 hex digits, once per start
extern TServerMethods1Client *_Server;    // current proxy; nullptr while no session is open
extern int iRet;                          // result of the last gateway or typed call
extern QString Result_Str;                // server text of the last call that has Result_Str

// --- operator, login and branch (written by each sign-on) ---
extern QString Czy;                       // signed-on operator's name
extern QString CzyID;                     // its id; "01" for "admin"
extern QString Qx[7];                     // permission strings; 1..5 = M_Consume, Member, Report, Goods, Sys_Setup
extern QDateTime BeginDateTime;           // start of the shift
extern QString Chain_ID;
extern QString Chain_Name;

// --- system parameters (the Sys_Setup row, loaded by Load_Xtcs) ---
extern bool Use_ID;
extern int Birthday;
extern bool Everyday;
extern bool BlurQuery;
extern bool Only_Brush;
extern bool Int_Consume;
extern bool ModMoney;
extern int Decimal_Digits;
extern bool AddConsume;
extern bool Clear_Member;
extern bool Telephone;
extern int Integral;
extern bool MinusStock;
extern QString SelectTJ;
extern bool SMS_TX;
extern int jckxz;

// --- points settings (the Integral row) ---
extern int M_Integral;
extern Currency IntegralMoney;
extern bool Diploid;
extern int Integral_Mod;
extern bool Djq_jf;

// --- SMS settings (the SMS_SYS row) ---
extern QString SMS_Name;
extern QString SMS_Pass;
extern QString hysr_nr, hyjf_nr, hyxf_nr, dhjf_nr;
extern QString Net_Str;
extern int SMS_Net;
extern bool hysr_SMS, hyxf_SMS, hyjf_SMS, dhjf_SMS;

// --- working values ---
extern int LineStatus[9];
extern QString SQL_Member;

// The shared state is written on the user-interface thread (start-up, login, settings)
// and read by the birthday worker: writers and off-thread readers hold this lock.
QReadWriteLock &StateLock();

// The hourglass cursor while a server call runs; nothing on other threads.
class HourGlass
{
public:
    HourGlass();
    ~HourGlass();
    HourGlass(const HourGlass &) = delete;
    HourGlass &operator=(const HourGlass &) = delete;

private:
    bool m_on = false;
};

// The one session lock (recursive: a typed-call site holds it around gateway calls).
QRecursiveMutex &SessionLock();

// Names and files of the session.
namespace SessionConfig {
QString iniFile();                        // "SysSetup.ini" in the shop's own folder (DataFile)
QString DefaultPort();                    // "8020"
// The shared session password: "SysSetup.ini" [user] session_password, or, when a server
// runs on this machine for this user, the one in its settings file in the same data folder.
QString password();
// How long a call waits for the server's answer, in seconds: "SysSetup.ini" [user]
// call_timeout for lookups and writes (15), report_timeout for reports, clearing and
// upgrading the database (300). Read at every connect; a value that is not a whole
// number of seconds from 1 on counts as the default.
int callTimeout();
int reportTimeout();
}

bool GetServer(QString &server_name, QString &server_port);
// A new client id; the sign-on token and the request ids of an earlier one are dropped.
void GetGUID();
// Both (re)connect and then sign the operator on again on the new connection with the
// token of the last sign-on, when there is one.
bool Load_Server(const QString &HostName, const QString &port);
// Why the last Load_Server failed (the server's refusal, or the connection's error); empty
// after one that succeeded.
QString LastServerError();
bool Test_Net();
// The token of the operator's sign-on (czydl), presented again on every new connection so
// that a reconnect keeps the sign-on. Memory only, never shown or logged; set under the
// session lock. A token the server refuses (expired, the operator gone) is dropped.
void KeepSignOnToken(const QString &token);

// Opens the session at start-up. The server-address dialog is installed by the start-up
// code through this seam: it is shown with the current host and port and returns false
// when the user closes it without saving (which ends the program).
using ServerAddressPrompt = std::function<bool(QString &host, QString &port)>;
void SetServerAddressPrompt(ServerAddressPrompt prompt);
bool LinkData();

bool Select_SQL(const QString &SQL_Str, TClientDataSet &CDS_Select);
bool Exec_SQL(const QString &SQL_Str);
// The quiet forms, for the birthday worker: nothing is shown and the shared iRet and
// Result_Str are left alone; a failure returns false with the text the loud form would have
// shown in `failure`.
bool Select_SQL(const QString &SQL_Str, TClientDataSet &CDS_Select, QString &failure);
bool Exec_SQL(const QString &SQL_Str, QString &failure);
QByteArray StreamToVariant(QIODevice &Stream);

// The typed-call pattern: hourglass, probe, call, local errors shown as "本地提示：" + CR +
// message, the result judged by the method's convention, the refusal shown.
// A call that fails on the way (a connection the server reset or closed) is made once more
// on a new connection, silently: its writes carry the same request ids, so the server
// answers a write that was done already with its first result. A call that got no answer
// in time is not made again; it shows "连接服务器失败！" and the reason, and the next call
// connects anew.
// The outcome holds the result and the server's text as they were while the session lock
// was held: read them there, never from the shared iRet / Result_Str (which the birthday
// worker may have changed since; they are still set, under the lock).
enum class ResultRule {
    ResultStr,     // a method with Result_Str: 0 = done; refusal shows Result_Str
    NonNegative,   // other Integer methods: >= 0 = done; refusal shows the bare notice
    Ignore,        // the caller judges the result itself (czydl) or ignores it (AddGood_Unit)
};
struct CallOutcome
{
    bool ok = false;         // succeeded by the rule
    bool answered = false;   // the server answered: iRet and Result_Str are its answer
    int iRet = 0;
    QString Result_Str;
    operator bool() const { return ok; }
};
// The call gets the text to pass as the method's Result_Str (it starts as the shared one).
using TypedBody = std::function<int(TServerMethods1Client &, QString &Result_Str)>;
CallOutcome TypedCall(ResultRule rule, const TypedBody &call);
// The same for a call that passes the shared Result_Str itself (or has none).
CallOutcome TypedCall(ResultRule rule, const std::function<int(TServerMethods1Client &)> &call);
// An Integer method whose negative result itself names the refusal (it has no Result_Str):
// a refusal shows "服务器返回提示！" followed by reason(iRet), or by the bare notice when the
// code is not known. ok when the result is >= 0.
CallOutcome CodedCall(const std::function<int(TServerMethods1Client &)> &call,
                      const std::function<QString(int)> &reason);

// Quotes user text as an SQL literal, every single quote doubled.
QString QuotedStr(const QString &text);

// The exact texts of the gateway.
namespace GatewayText {
inline const QString LocalPrefix = QStringLiteral("本地提示：\r");
inline const QString ServerRefused = QStringLiteral("服务器返回提示！");
inline const QString ConnectFailed = QStringLiteral("连接服务器失败！");
}

// --- start-up steps (Load_Xtcs and the date formats) ---
// Loads the system parameters at start-up; false when the daily member update failed
// (nothing further is loaded then).
bool Load_Xtcs();
void SetDateFormat();

// --- U_Public: permissions and parameters ---
// (The permission test and the table of flags are in core/Popedom.h.)

// Folder of the files shipped with the program: the device and gateway libraries, the
// default receipt templates "report/*.mtf", the manual, the companion server.
QString ProgramFolder();
void SetProgramFolder(const QString &folder);   // empty: beside the program again
QString ProgramFile(const QString &name);       // ProgramFolder() + "/" + name

// Folder of the shop's own files on this till: "SysSetup.ini", "Sys_Setup.ini", "Grid.ini",
// the photo folder "Picture", receipt templates edited here, libraries the shop added, and
// the settings of a server run on this machine. IniFile::dataDir() unless set (tests point both folders at
// temporary ones so that parallel runs do not share files).
QString DataFolder();
void SetDataFolder(const QString &folder);      // empty: IniFile::dataDir() again
QString DataFile(const QString &name);          // DataFolder() + "/" + name
// A file the shop may change or add itself (receipt templates, the device and gateway
// libraries): its copy in DataFolder() when there is one, else the one shipped beside the
// program.
QString SuppliedFile(const QString &name);

// Set by Load_Xtcs for windows made after it runs (written under StateLock).
extern QString CashierSearchPrompt;   // label before the cashier's search box
extern QString ICStatusText;          // main window's third status pane: "按F12读IC卡" or empty
// The cashier's search prompt for these switches (start-up and the other-settings save).
QString SearchPrompt(bool blurQuery, bool useId, bool onlyBrush);

// Start of the face unit, installed by that unit: run by Load_Xtcs when "SysSetup.ini"
// [Pt_Face] CheckBox_Pt_Face is on (initialise the engine, load the face list on a worker).
void SetFaceStartup(std::function<void()> start);

// A whole copy of a shared field, taken under StateLock: how the birthday worker reads
// Birthday, SMS_Name, SMS_Pass and hysr_nr while the user interface may replace them.
template <typename T>
T ReadState(const T &field)
{
    QReadLocker lock(&StateLock());
    return field;
}

// --- U_Public: shared helpers ---
// Combo fillers, date presets and parsing, ids for new rows, member figures, points and
// quantity arithmetic, the amount in capital figures, the IC card reader and the member
// photo. The SQL text and the arithmetic are plain functions in namespace PublicHelpers.

#include <QSet>
#include <QStringList>
#include <memory>

class QComboBox;
class QDateEdit;
class QAbstractButton;
class QLineEdit;
class QImage;
class CardReader;

namespace PublicHelpers {
// The query of each combo filler.
inline const QString UnitQuery = QStringLiteral("select G_Unit from Goods_Unit");
inline const QString DegreeCardQuery = QStringLiteral("select C_D_Name from Degree_Card");
inline const QString BankCardQuery = QStringLiteral("select C_B_Name from Bank_Card");
inline const QString GoodsSortQuery = QStringLiteral("select G_Sort from Goods_Sort");
inline const QString UserNameQuery = QStringLiteral("select U_Name from Users");
inline const QString RebateCardQuery = QStringLiteral("select C_R_Name from Rebate_Card");
inline const QString ChainQuery = QStringLiteral("select ID,Chain_Name from ChainSet ");

// The range of date preset zt (0 today ... 7 all) seen on day `today`; false for an
// unknown preset (nothing set).
bool presetRange(int zt, const QDate &today, QDate *from, QDate *to);

QString memberMoneyQuery(const QString &M_id);
QString memberPointsQuery(const QString &M_id);
QString countCardBillsQuery(const QString &m_id, const QDate &today);

// Points a sale earns once the part paid with points (and with vouchers when djqJf) is
// taken out; mIntegral is the points formula of the points settings.
int pointsAfterPayment(int xfjf, int integral, Currency fkDjq, Currency fkJf, int mIntegral, bool djqJf);

// Billable quantity of a timed goods item of mode jsspZt over `minutes` whole minutes.
double billableQuantity(int jsspZt, int64_t minutes);

// The next free member number after the numbers `taken`: one more than the largest number of
// `width` digits, as `width` digits ("00001" when there is none); when that width is full,
// the next width (first 10^(width)). Non-numeric card numbers are ignored. Empty when no
// width up to 18 digits has room.
QString nextMemberNumber(const QStringList &taken, int width = 5);
// The next number of exactly `width` digits after the numbers of that width in `ids`; empty
// when that width is full.
QString nextOfWidth(const QStringList &ids, int width);

// The next "hhmmss" id from `now` (on, cyclically through the day) that is not in `taken`;
// empty when every second of the day is taken.
QString freeTimeId(const QTime &now, const QSet<QString> &taken);
} // namespace PublicHelpers

// Fillers: append the first column of every row to the combo's list (kept as it was on a
// failed query).
void Load_Unit(QComboBox *Combobox);
void Load_C_D_Name(QComboBox *Combobox);
void Load_C_B_Name(QComboBox *Combobox);
void Load_Splx(QComboBox *Combobox);
void Load_U_Name(QComboBox *Combobox);
void Load_C_R_Name(QComboBox *Combobox);
// Branch names into the combo and their ids into FD_ID_Str, index-aligned; both replaced
// only when the query succeeds.
void Load_Chain(QComboBox *Combobox, QStringList &FD_ID_Str);

// Sets the range of preset zt and clicks Bit; an unknown zt does nothing.
void Set_Select_Date(QDateEdit *ds1, QDateEdit *ds2, QAbstractButton *Bit, int zt);

// "yyyy-mm-dd" optionally followed by "hh:nn" or "hh:nn:ss"; throws PlatformError otherwise.
QDateTime ChangeDateTime(const QString &sTime);

// The time of day as "hhmmss". Never the same id twice in one run (a second id within the
// same second takes the next free second).
QString GetId();
// The same, and also free in `table` (column id) on the server: what card-type and operator
// rows take. Another till may still take the same id at the same instant; the table's
// primary key then refuses the second insert, which the caller reports.
QString GetId(const QString &table);

// The next member number: 5 digits from "00001"; past "99999" the width grows. The proposal
// is checked against the server; empty when no free number could be found.
QString Auto_Hyid();

// Member figures; a failed query has shown its message and throws PlatformError.
Currency Get_M_Money(const QString &M_id);
int Get_M_Hyjf(const QString &M_id);
int Get_hyxfcs(const QString &m_id);

// Points of a sale after payment with points (uses M_Integral and Djq_jf).
int Get_Integral(int xfjf, int Integral, Currency FK_Djq, Currency FK_Jf);
// Billable quantity of a timed goods item from kssj to now; jssj := now as "yyyy-mm-dd hh:mm".
double Get_Jsspsl(int Jssp_Zt, const QString &kssj, QString &jssj);
double Get_Jsspsl(int Jssp_Zt, const QString &kssj, QString &jssj, const QDateTime &now);

// The amount in Chinese capital figures; a negative amount gets one "负" in front.
QString UpperMoney(double small);

// The IC card number into R_Edit (all selected) by the [IC] settings of "Sys_Setup.ini";
// false when the reader is off, no card was read or no reader is present. Never a message.
bool Read_IC(QLineEdit *R_Edit);
// The reader Read_IC uses; tests install a simulator. Null: the vendor library "libM1.so"
// (SuppliedFile) when it loads, otherwise the PC/SC reader.
void SetCardReader(std::shared_ptr<CardReader> reader);

// Stores the member photo on the server (a null image clears it) and in the shop's own folder
// as "Picture/<card>.jpg".
void Update_Image(const QImage &Image, const QString &Hykh);
// The folder fName in the shop's own folder (DataFile), made when missing.
void CreatePicture(const QString &fName);

// --- U_Public: grids ---
// The house grid's services for every window (platform/widgets/HouseGrid.h).
class HouseGrid;
class QDialog;
class QWidget;

// House style for every HouseGrid owned by `owner` (its descendants), in order of creation.
void SetDBGrid(QWidget *owner);
// Column chooser (permission Sys_Setup 10): on "保存" the columns show as checked.
void SeTtitle(HouseGrid *T_DBGridEh);
// Exports all rows to an .xlsx workbook chosen in the save dialog; nothing on an empty grid.
void SaveExcel(HouseGrid *sDBGridEh);
// Print preview of the grid under Title; nothing on an empty grid.
void PrintGrid(HouseGrid *pDBGridEh, const QString &Title);

// "Grid.ini" in the shop's own folder: one section per window (its objectName), restored on
// creation and saved on close for each of its grids.
QString GridIniFile();
void LoadGridLayouts(QWidget *window);
void SaveGridLayouts(QWidget *window);

// Seams for tests: the save-file dialog (returns the chosen name, empty when cancelled),
// how a modal dialog runs (returns QDialog::Accepted or Rejected) and the print preview.
// Each setter returns the previous one; an empty function restores the real one.
using GridSaveDialog = std::function<QString(QWidget *parent, const QString &filter)>;
GridSaveDialog SetGridSaveDialog(GridSaveDialog dialog);
using GridDialogRunner = std::function<int(QDialog &dialog)>;
GridDialogRunner SetGridDialogRunner(GridDialogRunner runner);
using GridPreview = std::function<void(const HouseGrid &grid, const QString &title)>;
GridPreview SetGridPreview(GridPreview preview);

// --- SMS ---
// The SMS settings (the SMS_SYS row, "Sys_Setup.ini" [SMS] Net), the gateway sign-on shown
// in the main window's status bar, the SMS log, and the birthday greeting pass.
#include "core/U_Record.h"

class TForm1;

// The endpoint list used when "Sys_Setup.ini" [SMS] Net is absent.
namespace SmsSettings {
inline const QString DefaultNet = QStringLiteral("sms1.qzorin.local:9900;sms2.qzorin.local:9900");
}

// Loads the settings into the shared state, arms or stops the birthday timer, and signs on
// when the account is set and Auto_dl is on (the result into RzStatusPane4). The timer and
// the status text are handed to the user-interface thread; while no main window exists they
// wait for the next one (ApplySmsWindowState). A row that cannot be read changes nothing.
void SMS_dl();
// The same without any message (the birthday worker): false when the settings could not be
// read, with the failure's text in `failure`.
bool SMS_dl(QString &failure);
void ApplySmsWindowState(TForm1 &window);   // the main window's constructor
// One row in SMS_Record (now, the operator Czy, the record's fields).
void Update_SMS(const TUpdate_SMS &Rec_SMS);
// The same without any message: false when the row could not be written, with the
// failure's text in `failure`.
bool Update_SMS(const TUpdate_SMS &Rec_SMS, QString &failure);

// The birthday greeting pass over today's window (or `today`'s, for tests).
void Send_Hysr();
void Send_Hysr(const QDate &today);
// Starts one pass on the worker thread; false (and nothing started) while one runs.
bool StartBirthdayPass(const QDate &today = QDate());
bool BirthdayPassRunning();
int BirthdayPassesStarted();                 // since the program started
bool WaitForBirthdayPass(int timeoutMs);     // true when no pass runs any more
// Pause after each send (5000 ms; tests set a few ms).
void SetBirthdaySpacing(int ms);
// A member whose greeting the gateway refused is not tried again the same day in this run
// (every content check arms the timer again); this forgets those members.
void ForgetBirthdayAttempts();

// The pass's query texts.
namespace BirthdayQuery {
struct Range
{
    QString from, to;   // "mm-dd", both ends included
    bool operator==(const Range &) const = default;
};
// The days today .. today + days as "mm-dd" ranges, split where the texts fall back (the
// year end; in the lunar calendar also a leap month). None for a negative number of days.
QList<Range> solarRanges(const QDate &today, int days);
QList<Range> lunarRanges(const QDate &today, int days);   // raises PlatformError outside the table
// Members with a solar birthday in the solar ranges or a lunar birthday in the lunar ones,
// not greeted in `year`. Empty when there is no window.
QString selectText(const QList<Range> &solar, const QList<Range> &lunar, int year);
QString markText(const QString &M_id, int year);
} // namespace BirthdayQuery
