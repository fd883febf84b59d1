/*
 * A constant table of the server's methods: each Method row pairs a name with a span over its own
 * Params array, the answer's kind and the repeat rule. Nothing here is mutable, so there is no
 * shared state, only arrays of static storage that the spans and string_views point into. At<M,
 * "name"> turns a parameter name into its position while compiling, through the consteval indexOf,
 * so a misspelt or removed name stops the build instead of shifting a value. At run time, find
 * looks a method up by its wire name through All and answers nullptr when no row matches.
 */
#pragma once
// The server's methods as the till calls them: each method's name, its parameters in the
// order they travel, with their names and kinds ('in-out': the answer brings the parameter
// back), what it answers, and whether a write's answer is kept by its request id. The till's
// proxy puts each parameter by its name and the server's handlers read it by its name, both
// from the rows below, so that the two cannot disagree on what a position means.
//
// Plain C++ like the rest of rules/: the till and the server both include it.

#include <cstddef>
#include <span>
#include <string_view>

namespace MethodList {

// Every one of these kinds is used by at least one row below: Time only by the two save rows,
// Bytes only by Update_Image, and Cur by the points-rate update and the extra payment figures of
// SaveConsume.
enum class Kind { Text, Int, Dbl, Bool, Cur, Time, Packet, Bytes };

// name views a string literal of the rows, so it never dangles; inOut defaults to false, which is
// what the In helper relies on.
struct Param
{
    std::string_view name;
    Kind kind;
    bool inOut = false;
};

// EchoString and ReverseString answer text; every other method a number.
enum class Answer { Number, Text };

// Whether a repeat of a call with the same request id gets the first call's kept answer
// (a write), or runs again: the readers, the sign-on (a kept answer would hold the token),
// the daily update and the upgrade, which find nothing left to do when repeated, and the
// member password check.
enum class Repeat { RunsAgain, Kept };

// params does not own its parameters, so each row's array must outlive it; the namespace-scope
// inline constexpr arrays below do. A row that names neither answer nor repeat answers a number
// and runs again.
struct Method
{
    std::string_view name;
    std::span<const Param> params;
    Answer answer = Answer::Number;
    Repeat repeat = Repeat::RunsAgain;
    // This tests only the Repeat value: a row counts as a write exactly when its answer is kept by
    // request id, whatever the method does to the data.
    constexpr bool write() const { return repeat == Repeat::Kept; }
};

// A parameter's name as a template argument: Arg<"ACzy">.
template <std::size_t N>
struct ParamName
{
    // N counts the literal's closing null, so "ACzy" gives N = 5 and a five-character array.
    char text[N]{};
    // consteval keeps the copy at compile time; the class is then a structural type, which lets it
    // be a template argument, and N is deduced from the literal's array size.
    consteval ParamName(const char (&s)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            text[i] = s[i];
    }
    // N - 1 drops the closing null: for "ACzy" the view has 4 characters, and it compares equal to
    // the row's name "ACzy".
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// The position of a parameter of the method by its name. Used at compile time only: a name
// the method has not does not compile.
consteval std::size_t indexOf(const Method &m, std::string_view name)
{
    // A plain scan from position 0, and the first equal name wins; two parameters of one method
    // with the same name would leave the second one unreachable by name.
    for (std::size_t i = 0; i < m.params.size(); ++i) {
        if (m.params[i].name == name)
            return i;
    }
    // Reached only when no parameter matched; a throw during constant evaluation is not a constant
    // expression, so the At that asked fails to compile.
    throw "the method has no parameter of this name";
}

// The same name can sit at different places in different methods: At<SaveConsume, "Consume_id"> is
// 20, while At<SaveReturn, "Consume_id"> is 28, its last parameter. M must refer to one of the
// static Method rows for this to be a constant.
template <const Method &M, ParamName N>
inline constexpr std::size_t At = indexOf(M, N.view());

// The rows: In and InOut are a parameter the answer leaves alone, or brings back.
using enum Kind;
using enum Repeat;
// A row reads as its wire order from left to right; inserting a parameter moves every later
// position, which the code that uses At follows once rebuilt.
constexpr Param In(std::string_view name, Kind kind) { return {name, kind, false}; }
constexpr Param InOut(std::string_view name, Kind kind) { return {name, kind, true}; }

// These two rows and no other answer text, as the Answer comment says.
inline constexpr Param EchoStringParams[] = {In("Value", Text)};
inline constexpr Method EchoString{"EchoString", EchoStringParams, Answer::Text, RunsAgain};
inline constexpr Param ReverseStringParams[] = {In("Value", Text)};
inline constexpr Method ReverseString{"ReverseString", ReverseStringParams, Answer::Text, RunsAgain};
// Exe_SQL and GetSearchData both take SqlStr after Result_Str; they differ in that GetSearchData
// also brings back the Packet V1, and that only Exe_SQL's answer is kept by request id.
inline constexpr Param Exe_SQLParams[] = {InOut("Result_Str", Text), In("SqlStr", Text)};
inline constexpr Method Exe_SQL{"Exe_SQL", Exe_SQLParams, Answer::Number, Kept};
inline constexpr Param GetSearchDataParams[] = {InOut("Result_Str", Text), In("SqlStr", Text), InOut("V1", Packet)};
inline constexpr Method GetSearchData{"GetSearchData", GetSearchDataParams, Answer::Number, RunsAgain};
inline constexpr Param czydlParams[] = {
    InOut("Result_Str", Text), In("U_Name", Text), In("AppID", Text), In("Client_Ver", Int), In("APassword", Text)};
inline constexpr Method czydl{"czydl", czydlParams, Answer::Number, RunsAgain};
// The token travels in-out here, so the answer brings it back, and ResumeSignOn then takes it as a
// plain input.
inline constexpr Param GetSignOnTokenParams[] = {InOut("Token", Text)};
inline constexpr Method GetSignOnToken{"GetSignOnToken", GetSignOnTokenParams, Answer::Number, RunsAgain};
inline constexpr Param ResumeSignOnParams[] = {InOut("Result_Str", Text), In("Token", Text)};
inline constexpr Method ResumeSignOn{"ResumeSignOn", ResumeSignOnParams, Answer::Number, RunsAgain};
inline constexpr Param Update_DqhyParams[] = {InOut("Result_Str", Text)};
inline constexpr Method Update_Dqhy{"Update_Dqhy", Update_DqhyParams, Answer::Number, RunsAgain};
inline constexpr Param Update_DataParams[] = {InOut("Result_Str", Text)};
inline constexpr Method Update_Data{"Update_Data", Update_DataParams, Answer::Number, RunsAgain};
inline constexpr Param Delete_Log_WorkParams[] = {InOut("Result_Str", Text)};
inline constexpr Method Delete_Log_Work{"Delete_Log_Work", Delete_Log_WorkParams, Answer::Number, Kept};
// This list has the same names and kinds as UpdateOperatorByID's, but each row keeps its own
// array, so changing one of them leaves the other as it is.
inline constexpr Param AddOperatorParams[] = {
    In("AID", Text), In("AName", Text), In("APassword", Text), In("APowerC", Text), In("APowerM", Text),
    In("APowerR", Text), In("APowerP", Text), In("APowerS", Text), In("Chain_ID", Text), In("Chain_Name", Text)};
inline constexpr Method AddOperator{"AddOperator", AddOperatorParams, Answer::Number, Kept};
inline constexpr Param UpdateOperatorByIDParams[] = {
    In("AID", Text), In("AName", Text), In("APassword", Text), In("APowerC", Text), In("APowerM", Text),
    In("APowerR", Text), In("APowerP", Text), In("APowerS", Text), In("Chain_ID", Text), In("Chain_Name", Text)};
inline constexpr Method UpdateOperatorByID{"UpdateOperatorByID", UpdateOperatorByIDParams, Answer::Number, Kept};
inline constexpr Param DeleteOperatorByIDParams[] = {In("AID", Text)};
inline constexpr Method DeleteOperatorByID{"DeleteOperatorByID", DeleteOperatorByIDParams, Answer::Number, Kept};
inline constexpr Param ChangePasswordParams[] = {
    InOut("Result_Str", Text), In("AOldPassword", Text), In("ANewPassword", Text)};
inline constexpr Method ChangePassword{"ChangePassword", ChangePasswordParams, Answer::Number, Kept};
inline constexpr Param CheckPasswordParams[] = {InOut("Result_Str", Text), In("APassword", Text)};
inline constexpr Method CheckPassword{"CheckPassword", CheckPasswordParams, Answer::Number, RunsAgain};
// No parameter here is in-out, so the answer number is all the caller gets back from the server.
inline constexpr Param ClearDatabaseParams[] = {
    In("A1", Int), In("AbDatetime", Text), In("AeDatetime", Text), In("ACzy", Text)};
inline constexpr Method ClearDatabase{"ClearDatabase", ClearDatabaseParams, Answer::Number, Kept};
inline constexpr Param Update_ImageParams[] = {InOut("Result_Str", Text), In("M_id", Text), In("v1", Bytes)};
inline constexpr Method Update_Image{"Update_Image", Update_ImageParams, Answer::Number, Kept};
inline constexpr Param Update_Member_PCParams[] = {InOut("Result_Str", Text), In("Hyxx", Packet)};
inline constexpr Method Update_Member_PC{"Update_Member_PC", Update_Member_PCParams, Answer::Number, Kept};
inline constexpr Param Select_wxSelectUserParams[] = {
    InOut("Result_Str", Text), In("str", Text), In("wxSelect", Int), InOut("v0", Packet)};
inline constexpr Method Select_wxSelectUser{"Select_wxSelectUser", Select_wxSelectUserParams, Answer::Number, RunsAgain};
inline constexpr Param Import_WxUserParams[] = {InOut("Result_Str", Text), In("v0", Packet)};
inline constexpr Method Import_WxUser{"Import_WxUser", Import_WxUserParams, Answer::Number, Kept};
inline constexpr Param DeleteMemberByIDParams[] = {In("AID", Text), In("AMName", Text), In("ACzy", Text)};
inline constexpr Method DeleteMemberByID{"DeleteMemberByID", DeleteMemberByIDParams, Answer::Number, Kept};
// The numbers these card-type methods answer, down to UpdateDeGree_Card, are read against
// CardTypeRules::Result and its texts; AC_Rebate and the two bounds travel as Dbl.
inline constexpr Param AddRebate_CardParams[] = {
    In("AID", Text), In("AC_R_Name", Text), In("AC_Rebate", Dbl), In("C_UP", Dbl), In("C_Down", Dbl)};
inline constexpr Method AddRebate_Card{"AddRebate_Card", AddRebate_CardParams, Answer::Number, Kept};
inline constexpr Param UpdateRebate_CardByIDParams[] = {
    In("AID", Text), In("AC_R_Name", Text), In("AC_Rebate", Dbl), In("C_UP", Dbl), In("C_Down", Dbl)};
inline constexpr Method UpdateRebate_CardByID{"UpdateRebate_CardByID", UpdateRebate_CardByIDParams, Answer::Number, Kept};
inline constexpr Param AddBank_CardParams[] = {
    In("AID", Text), In("AC_B_Name", Text), In("AC_Class", Int), In("AC_Percent", Dbl), In("AC_Add", Dbl),
    In("AC_Encouragement", Dbl), In("AC_Bz", Text)};
inline constexpr Method AddBank_Card{"AddBank_Card", AddBank_CardParams, Answer::Number, Kept};
inline constexpr Param UpdateBank_CardByIDParams[] = {
    In("AID", Text), In("AC_B_Name", Text), In("AC_Class", Int), In("AC_Percent", Dbl), In("AC_Add", Dbl),
    In("AC_Encouragement", Dbl), In("AC_Bz", Text)};
inline constexpr Method UpdateBank_CardByID{"UpdateBank_CardByID", UpdateBank_CardByIDParams, Answer::Number, Kept};
inline constexpr Param AddDegree_CardParams[] = {
    In("AID", Text), In("AName", Text), In("APay", Dbl), In("ACounts", Int), In("ANote", Text)};
inline constexpr Method AddDegree_Card{"AddDegree_Card", AddDegree_CardParams, Answer::Number, Kept};
inline constexpr Param UpdateDeGree_CardParams[] = {
    In("AID", Text), In("AName", Text), In("APay", Dbl), In("ACounts", Int), In("ANote", Text)};
inline constexpr Method UpdateDeGree_Card{"UpdateDeGree_Card", UpdateDeGree_CardParams, Answer::Number, Kept};
inline constexpr Param DeleteRebate_CardByIDParams[] = {InOut("Result_Str", Text), In("AID", Text)};
inline constexpr Method DeleteRebate_CardByID{"DeleteRebate_CardByID", DeleteRebate_CardByIDParams, Answer::Number, Kept};
inline constexpr Param DeleteBank_CardByIDParams[] = {InOut("Result_Str", Text), In("AID", Text)};
inline constexpr Method DeleteBank_CardByID{"DeleteBank_CardByID", DeleteBank_CardByIDParams, Answer::Number, Kept};
inline constexpr Param DeleteDegree_CardByIDParams[] = {InOut("Result_Str", Text), In("AID", Text)};
inline constexpr Method DeleteDegree_CardByID{"DeleteDegree_CardByID", DeleteDegree_CardByIDParams, Answer::Number, Kept};
// The money per point travels as Cur here, though the card-type rows above send their figures as
// Dbl.
inline constexpr Param UpdateRebate_CardJfjeParams[] = {
    InOut("Result_Str", Text), In("AC_R_Name", Text), In("Ajfje", Cur)};
inline constexpr Method UpdateRebate_CardJfje{"UpdateRebate_CardJfje", UpdateRebate_CardJfjeParams, Answer::Number, Kept};
inline constexpr Param AddChainSetParams[] = {
    InOut("Result_Str", Text), In("AID", Text), In("AChain_Name", Text), In("AChain_TEL", Text),
    In("AChain_Address", Text)};
inline constexpr Method AddChainSet{"AddChainSet", AddChainSetParams, Answer::Number, Kept};
inline constexpr Param UpdateChainSetByIDParams[] = {
    InOut("Result_Str", Text), In("AID", Text), In("AChain_Name", Text), In("AChain_TEL", Text),
    In("AChain_Address", Text)};
inline constexpr Method UpdateChainSetByID{"UpdateChainSetByID", UpdateChainSetByIDParams, Answer::Number, Kept};
inline constexpr Param DeleteChainSetByIDParams[] = {InOut("Result_Str", Text), In("AID", Text)};
inline constexpr Method DeleteChainSetByID{"DeleteChainSetByID", DeleteChainSetByIDParams, Answer::Number, Kept};
inline constexpr Param Update_Member_Money_PCParams[] = {InOut("Result_Str", Text), In("Hyxx", Packet)};
inline constexpr Method Update_Member_Money_PC{"Update_Member_Money_PC", Update_Member_Money_PCParams, Answer::Number, Kept};
inline constexpr Param ChangeCardNoParams[] = {
    In("ANewCardNo", Text), In("AOldCardNo", Text), In("ABz", Text), In("ACzy", Text), In("AOldCardNo_ID", Text)};
inline constexpr Method ChangeCardNo{"ChangeCardNo", ChangeCardNoParams, Answer::Number, Kept};
inline constexpr Param UpdateMemberIntegralParams[] = {
    In("AMID", Text), In("AMC", Text), In("ACzy", Text), In("ABz", Text), In("AAmount", Int), In("ASyjf", Int),
    In("APrintFlag", Bool)};
inline constexpr Method UpdateMemberIntegral{"UpdateMemberIntegral", UpdateMemberIntegralParams, Answer::Number, Kept};
inline constexpr Param TransferParams[] = {
    In("AFromCardNo", Text), In("AToCardNo", Text), In("ACzy", Text), In("ABz", Text), In("Chain_Name", Text),
    In("AAmount", Dbl)};
inline constexpr Method Transfer{"Transfer", TransferParams, Answer::Number, Kept};
inline constexpr Param Delete_ConsumeParams[] = {
    InOut("Result_Str", Text), In("Consume_id", Text), In("C_R_Name", Text), In("Czy", Text), In("AutoUp", Bool)};
inline constexpr Method Delete_Consume{"Delete_Consume", Delete_ConsumeParams, Answer::Number, Kept};
inline constexpr Param Delete_ExchangeParams[] = {InOut("Result_Str", Text), In("id", Text)};
inline constexpr Method Delete_Exchange{"Delete_Exchange", Delete_ExchangeParams, Answer::Number, Kept};
// AAmount and ASycs travel as Dbl although uses are counted in whole numbers elsewhere, for
// instance ACounts as Int.
inline constexpr Param SaveCountConsumeParams[] = {
    In("AM_ID", Text), In("ACzy", Text), In("AC_M_ID", Text), In("ABz", Text), In("AMC", Text), In("AHylx", Text),
    In("AC_Name", Text), In("AAmount", Dbl), In("ASycs", Dbl), In("APrintFlag", Bool)};
inline constexpr Method SaveCountConsume{"SaveCountConsume", SaveCountConsumeParams, Answer::Number, Kept};
inline constexpr Param SaveExchangeParams[] = {In("AMID", Text), In("ACzy", Text), In("V", Packet)};
inline constexpr Method SaveExchange{"SaveExchange", SaveExchangeParams, Answer::Number, Kept};
// Consume_id and AMsg are in-out in the middle of the list, at 20 and 21, with inputs after them;
// the server brings both back with the answer.
inline constexpr Param SaveConsumeParams[] = {
    In("AOptDatetime", Time), In("ACzy", Text), In("AM_Id", Text), In("AC_B_Name", Text), In("ABz", Text),
    In("AC_M_ID", Text), In("AFkfs", Text), In("AC_R_Name", Text), In("AMC", Text), In("AC_Name", Text),
    In("ATemp_ID", Text), In("Axfze", Dbl), In("AYsze", Dbl), In("ACzk", Dbl), In("Axj", Dbl), In("Axyk", Dbl),
    In("Ajfje", Dbl), In("jf", Dbl), In("ASyje", Dbl), In("Vspxx", Packet), InOut("Consume_id", Text),
    InOut("AMsg", Text), In("AShow", Bool), In("APrintFlag", Bool), In("FK_Djq", Cur), In("FK_Zfb", Cur),
    In("FK_Wx", Cur), In("FK_Qt", Cur), In("Vjssp", Packet)};
inline constexpr Method SaveConsume{"SaveConsume", SaveConsumeParams, Answer::Number, Kept};
// Unlike in SaveConsume, AMsg is only an input here and Consume_id is the last parameter, at
// position 28, so the same name sits at a different position.
inline constexpr Param SaveReturnParams[] = {
    In("AOptDatetime", Time), In("ACzy", Text), In("AM_Id", Text), In("AC_B_Name", Text), In("ABz", Text),
    In("AC_M_ID", Text), In("AFkfs", Text), In("AC_R_Name", Text), In("AMC", Text), In("AC_Name", Text),
    In("Axfze", Dbl), In("AYsze", Dbl), In("ACzk", Dbl), In("Axj", Dbl), In("Axyk", Dbl), In("Ajfje", Dbl),
    In("jf", Dbl), In("ASyje", Dbl), In("AKnje", Dbl), In("AHyjf", Dbl), In("Adjq", Dbl), In("AZfz", Dbl),
    In("AWx", Dbl), In("AQt", Dbl), In("V", Packet), In("AMsg", Text), In("AShow", Bool), In("APrintFlag", Bool),
    InOut("Consume_id", Text)};
inline constexpr Method SaveReturn{"SaveReturn", SaveReturnParams, Answer::Number, Kept};
// Result_Str comes first and then three packets: djxx, spxx and jssp.
inline constexpr Param Save_GdParams[] = {
    InOut("Result_Str", Text), In("djxx", Packet), In("spxx", Packet), In("jssp", Packet)};
inline constexpr Method Save_Gd{"Save_Gd", Save_GdParams, Answer::Number, Kept};
inline constexpr Param AddGood_UnitParams[] = {In("AUnit", Text)};
inline constexpr Method AddGood_Unit{"AddGood_Unit", AddGood_UnitParams, Answer::Number, Kept};
inline constexpr Param Update_Good_SortParams[] = {InOut("Result_Str", Text), In("Good_Sort", Packet)};
inline constexpr Method Update_Good_Sort{"Update_Good_Sort", Update_Good_SortParams, Answer::Number, Kept};
inline constexpr Param Update_GoodParams[] = {InOut("Result_Str", Text), In("Good", Packet)};
inline constexpr Method Update_Good{"Update_Good", Update_GoodParams, Answer::Number, Kept};
inline constexpr Param Update_SptjParams[] = {InOut("Result_Str", Text), In("Good", Packet), In("Good_Mx", Packet)};
inline constexpr Method Update_Sptj{"Update_Sptj", Update_SptjParams, Answer::Number, Kept};
inline constexpr Param Update_Good_CgjhParams[] = {InOut("Result_Str", Text), In("Good", Packet)};
inline constexpr Method Update_Good_Cgjh{"Update_Good_Cgjh", Update_Good_CgjhParams, Answer::Number, Kept};
inline constexpr Param Update_Good_CgthParams[] = {
    InOut("Result_Str", Text), In("Good", Packet), In("MinusStock", Bool)};
inline constexpr Method Update_Good_Cgth{"Update_Good_Cgth", Update_Good_CgthParams, Answer::Number, Kept};
// A reader in the sense of Repeat: each repeat checks the password again, rather than getting a
// kept answer.
inline constexpr Param CheckMemberPassParams[] = {InOut("Result_Str", Text), In("M_id", Text), In("APass", Text)};
inline constexpr Method CheckMemberPass{"CheckMemberPass", CheckMemberPassParams, Answer::Number, RunsAgain};
inline constexpr Param Update_Sys_SetupParams[] = {InOut("Result_Str", Text), In("Setup", Packet)};
inline constexpr Method Update_Sys_Setup{"Update_Sys_Setup", Update_Sys_SetupParams, Answer::Number, Kept};
inline constexpr Param Update_EverydayParams[] = {InOut("Result_Str", Text), In("Everyday", Bool)};
inline constexpr Method Update_Everyday{"Update_Everyday", Update_EverydayParams, Answer::Number, Kept};
inline constexpr Param Update_IntegralParams[] = {InOut("Result_Str", Text), In("Points", Packet)};
inline constexpr Method Update_Integral{"Update_Integral", Update_IntegralParams, Answer::Number, Kept};
inline constexpr Param Update_SMS_SYSParams[] = {InOut("Result_Str", Text), In("Sms", Packet)};
inline constexpr Method Update_SMS_SYS{"Update_SMS_SYS", Update_SMS_SYSParams, Answer::Number, Kept};
// One call brings back the member and its history as separate in-out packets, whose columns the
// CashierReads lists fix; it runs again on a repeat like the other readers.
inline constexpr Param CashierMemberParams[] = {
    InOut("Result_Str", Text), In("Text", Text), In("ById", Bool), InOut("SubCard", Text), InOut("Member", Packet),
    InOut("Rebate", Packet), InOut("Photo", Packet), InOut("Bills", Packet), InOut("Lines", Packet),
    InOut("TopUps", Packet), InOut("Reminders", Packet), InOut("Exchanges", Packet)};
inline constexpr Method CashierMember{"CashierMember", CashierMemberParams, Answer::Number, RunsAgain};

// Every method, once.
inline constexpr const Method *All[] = {
    &EchoString, &ReverseString, &Exe_SQL, &GetSearchData, &czydl, &GetSignOnToken, &ResumeSignOn, &Update_Dqhy,
    &Update_Data, &Delete_Log_Work, &AddOperator, &UpdateOperatorByID, &DeleteOperatorByID, &ChangePassword,
    &CheckPassword, &ClearDatabase, &Update_Image, &Update_Member_PC, &Select_wxSelectUser, &Import_WxUser,
    &DeleteMemberByID, &AddRebate_Card, &UpdateRebate_CardByID, &AddBank_Card, &UpdateBank_CardByID,
    &AddDegree_Card, &UpdateDeGree_Card, &DeleteRebate_CardByID, &DeleteBank_CardByID, &DeleteDegree_CardByID,
    &UpdateRebate_CardJfje, &AddChainSet, &UpdateChainSetByID, &DeleteChainSetByID, &Update_Member_Money_PC,
    &ChangeCardNo, &UpdateMemberIntegral, &Transfer, &Delete_Consume, &Delete_Exchange, &SaveCountConsume,
    &SaveExchange, &SaveConsume, &SaveReturn, &Save_Gd, &AddGood_Unit, &Update_Good_Sort, &Update_Good,
    &Update_Sptj, &Update_Good_Cgjh, &Update_Good_Cgth, &CheckMemberPass, &Update_Sys_Setup, &Update_Everyday,
    &Update_Integral, &Update_SMS_SYS, &CashierMember,
};

// Names compare by exact bytes, so case matters; a row that is not listed in All is never found,
// however it is declared.
constexpr const Method *find(std::string_view name)
{
    // The first row with the name wins, so a name listed twice would hide the later row.
    for (const Method *m : All) {
        if (m->name == name)
            return m;
    }
    // An unknown name gives nullptr, which the caller has to test before using the result.
    return nullptr;
}

} // namespace MethodList
