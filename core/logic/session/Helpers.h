#pragma once
// The small services every unit shares (U_Public_Helpers.cpp): date presets and parsing,
// ids for new rows, member figures, points and quantity arithmetic, the amount in capital
// figures, the IC card reader and the member photo. The SQL text and the arithmetic are
// plain functions in namespace PublicHelpers. The combo fillers and the date-edit preset
// are in core/ui/Fillers.h.

#include "platform/text/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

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

// The IC card number by the [IC] settings of "Sys_Setup.ini"; empty when the reader is off,
// no card was read or no reader is present. Never a message.
QString ReadICCard();
// The reader ReadICCard uses; tests install a simulator. Null: the vendor library "libM1.so"
// (SuppliedFile) when it loads, otherwise the PC/SC reader.
void SetCardReader(std::shared_ptr<CardReader> reader);

// Stores the member photo on the server (a null image clears it) and in the shop's own folder
// as "Picture/<card>.jpg".
void Update_Image(const QImage &Image, const QString &Hykh);
// Removes the local photo file of a member who no longer exists; false (and `failure` set)
// when a file was there and could not be removed.
bool RemoveMemberPhotoFile(const QString &Hykh, QString *failure = nullptr);
// A card number may name a file of the photo folder: nothing that could leave the folder.
bool IsPlainFileName(const QString &name);
// The folder fName in the shop's own folder (DataFile), made when missing.
void CreatePicture(const QString &fName);
