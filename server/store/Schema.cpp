#include "server/store/Schema.h"

#include "rules/Names.h"

#include <QRegularExpression>
#include <vector>

// Conventions of every table below:
// - Texts are VARCHAR(n) COLLATE NOCASE: the till's SQL compares names and card numbers the way
//   a case-insensitive server collation does ("ADMIN" finds "admin").
// - Texts the till reads as '' when empty default to ''; numbers default to 0 and are NOT NULL
//   because the readers test them with '=0' and add them up.
// - Booleans are BIT: the till writes true as -1, the triggers made from each table's BIT columns
//   store it as 1, so that readers testing '=1' find it.
// - Dates are "yyyy-mm-dd" texts, times "yyyy-mm-dd hh:mm:ss"; they compare as text.

namespace {

struct Table
{
    const char *name;
    const char *create;
    std::vector<const char *> indexes;
    // Tables that hold exactly one row: a second insert is refused with this message.
    const char *oneRowMessage = nullptr;
    bool serverOwn = false;
};

const std::vector<Table> &tables()
{
    static const std::vector<Table> all = {
        // Members: one row per member card; "88888888" is the built-in walk-in member.
        // M_PassHash keeps the member's password as a salted hash, out of the till's reach;
        // M_Pass only tells the till that there is one (server/methods/MemberPass.h). Intro_Integral:
        // the points the member's bills have earned, on which the introducer's points rest.
        { "Member", R"(
CREATE TABLE Member (
    M_id          VARCHAR(50)  NOT NULL COLLATE NOCASE PRIMARY KEY,
    Use_ID        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    M_Name        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    M_Shorthand   VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Add_Data      VARCHAR(10)  COLLATE NOCASE DEFAULT '',
    C_R_Name      VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    C_B_Name      VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    C_D_Name      VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    M_Integral    INTEGER      NOT NULL DEFAULT 0,
    M_Money       MONEY        NOT NULL DEFAULT 0,
    M_Consume     MONEY        NOT NULL DEFAULT 0,
    M_Degree      INTEGER      NOT NULL DEFAULT 0,
    M_Tel         VARCHAR(100) COLLATE NOCASE DEFAULT '',
    M_Address     VARCHAR(200) COLLATE NOCASE DEFAULT '',
    M_Credentials VARCHAR(150) COLLATE NOCASE DEFAULT '',
    M_State       INTEGER      NOT NULL DEFAULT 0,
    M_Bz          TEXT         COLLATE NOCASE DEFAULT '',
    M_Sex         VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    M_Birthday    VARCHAR(5)   COLLATE NOCASE DEFAULT '',
    BirState      INTEGER      NOT NULL DEFAULT 0,
    End_Data      VARCHAR(10)  COLLATE NOCASE DEFAULT '',
    AutoUp        BIT          NOT NULL DEFAULT 0,
    M_Pass        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    U_Name        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    M_Introducer  VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Remain_Money  MONEY        NOT NULL DEFAULT 0,
    EndConsume    VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    C_Name        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Chain_IC      VARCHAR(100) COLLATE NOCASE DEFAULT '',
    ygmc          VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    OpenID        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    NickName      VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    M_Picture     BLOB,
    SrSMS_ZT      VARCHAR(4)   COLLATE NOCASE DEFAULT '',
    M_PassHash    VARCHAR(200) COLLATE NOCASE DEFAULT '',
    Intro_Integral INTEGER     NOT NULL DEFAULT 0
))",
          { // Most shops leave the inner number empty: an index of the empty text with the rest would
            // make the statistics say any number matches every member, and the lookup a scan.
            "CREATE INDEX idx_Member_Use_ID ON Member (Use_ID) WHERE Use_ID <> ''",
            "CREATE INDEX idx_Member_M_Tel ON Member (M_Tel)",
            "CREATE INDEX idx_Member_M_Name ON Member (M_Name)",
            "CREATE INDEX idx_Member_M_Shorthand ON Member (M_Shorthand)",
            "CREATE INDEX idx_Member_M_Credentials ON Member (M_Credentials)",
            "CREATE INDEX idx_Member_M_Introducer ON Member (M_Introducer)",
            "CREATE INDEX idx_Member_C_R_Name ON Member (C_R_Name)",
            "CREATE INDEX idx_Member_C_B_Name ON Member (C_B_Name)",
            "CREATE INDEX idx_Member_C_D_Name ON Member (C_D_Name)",
            "CREATE INDEX idx_Member_End_Data ON Member (End_Data) WHERE M_State = 0" } },

        // Sub cards: each sub-card number belongs to exactly one parent member card.
        { "Child_Member", R"(
CREATE TABLE Child_Member (
    C_M_ID VARCHAR(50) NOT NULL COLLATE NOCASE PRIMARY KEY,
    M_ID   VARCHAR(50) NOT NULL COLLATE NOCASE
))",
          { "CREATE INDEX idx_Child_Member_M_ID ON Child_Member (M_ID)" } },

        // Discount levels (member grades), referred to by name from Member and Grade_Rebate.
        { "Rebate_Card", R"(
CREATE TABLE Rebate_Card (
    id       VARCHAR(20) NOT NULL COLLATE NOCASE PRIMARY KEY,
    C_R_Name VARCHAR(50) COLLATE NOCASE DEFAULT '',
    C_Rebate FLOAT       NOT NULL DEFAULT 1,
    C_Up     MONEY       NOT NULL DEFAULT 0,
    C_Down   MONEY       NOT NULL DEFAULT 0,
    jfje     MONEY       NOT NULL DEFAULT 0
))",
          { "CREATE INDEX idx_Rebate_Card_C_R_Name ON Rebate_Card (C_R_Name)" } },

        // Stored-value card types, referred to by name from Member.C_B_Name.
        { "Bank_Card", R"(
CREATE TABLE Bank_Card (
    id              VARCHAR(20)  NOT NULL COLLATE NOCASE PRIMARY KEY,
    C_B_Name        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    C_Class         INTEGER      NOT NULL DEFAULT 0,
    C_Percent       FLOAT        NOT NULL DEFAULT 1,
    C_Add           MONEY        NOT NULL DEFAULT 0,
    C_Encouragement MONEY        NOT NULL DEFAULT 0,
    C_Bz            VARCHAR(200) COLLATE NOCASE DEFAULT ''
))",
          { "CREATE INDEX idx_Bank_Card_C_B_Name ON Bank_Card (C_B_Name)" } },

        // Count card types (packages of uses), referred to by name from Member.C_D_Name.
        { "Degree_Card", R"(
CREATE TABLE Degree_Card (
    id            VARCHAR(20)  NOT NULL COLLATE NOCASE PRIMARY KEY,
    C_D_Name      VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    C_Expenditure MONEY        NOT NULL DEFAULT 0,
    C_Degree      INTEGER      NOT NULL DEFAULT 0,
    C_Bz          VARCHAR(200) COLLATE NOCASE DEFAULT ''
))",
          { "CREATE INDEX idx_Degree_Card_C_D_Name ON Degree_Card (C_D_Name)" } },

        // Points rules: one row, updated whole without a condition.
        { "Integral", R"(
CREATE TABLE Integral (
    UseIntegral  BIT         NOT NULL DEFAULT 0,
    Integral     MONEY       NOT NULL DEFAULT 0,
    Integral_Mod INTEGER     NOT NULL DEFAULT 1,
    Djq_jf       BIT         NOT NULL DEFAULT 0,
    Multilayer   BIT         NOT NULL DEFAULT 0,
    Introducer   INTEGER     NOT NULL DEFAULT 0,
    Rewards      INTEGER     NOT NULL DEFAULT 0,
    Formula      INTEGER     NOT NULL DEFAULT 0,
    Diploid      BIT         NOT NULL DEFAULT 0,
    DateTime1    VARCHAR(10) COLLATE NOCASE DEFAULT '',
    DateTime2    VARCHAR(10) COLLATE NOCASE DEFAULT '',
    UpdateGrade  BIT         NOT NULL DEFAULT 0
))",
          {}, "积分设置表 Integral 只能有一行" },

        // Top-ups: one row per stored-value or count-card payment.
        { "M_Money", R"(
CREATE TABLE M_Money (
    id                 INTEGER      PRIMARY KEY AUTOINCREMENT,
    M_id               VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Money_State        INTEGER      NOT NULL DEFAULT 0,
    M_Money            MONEY        NOT NULL DEFAULT 0,
    Preferential_Money MONEY        NOT NULL DEFAULT 0,
    M_Degree           INTEGER      NOT NULL DEFAULT 0,
    Money_Bz           VARCHAR(100) COLLATE NOCASE DEFAULT '',
    Money_DateTime     VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    U_Name             VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    C_Name             VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Integral           INTEGER      NOT NULL DEFAULT 0
))",
          { "CREATE INDEX idx_M_Money_M_id ON M_Money (M_id, Money_DateTime)",
            "CREATE INDEX idx_M_Money_Money_DateTime ON M_Money (Money_DateTime)" } },

        // Transfers of stored value between members: each transfer is two rows written together,
        // one for each member, with the signed change of that member's balance (below 0 out,
        // above 0 in) and the other member's card. Transfer_No is the id of the transfer's first
        // row, the same in both.
        { "M_Transfer", R"(
CREATE TABLE M_Transfer (
    id                INTEGER      PRIMARY KEY AUTOINCREMENT,
    Transfer_No       INTEGER      NOT NULL DEFAULT 0,
    M_id              VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Other_M_id        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Transfer_Money    MONEY        NOT NULL DEFAULT 0,
    Transfer_Bz       VARCHAR(200) COLLATE NOCASE DEFAULT '',
    Transfer_DateTime VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    U_Name            VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    C_Name            VARCHAR(100) COLLATE NOCASE DEFAULT ''
))",
          { "CREATE INDEX idx_M_Transfer_M_id ON M_Transfer (M_id, Transfer_DateTime)",
            "CREATE INDEX idx_M_Transfer_DateTime ON M_Transfer (Transfer_DateTime)",
            "CREATE INDEX idx_M_Transfer_Other_M_id ON M_Transfer (Other_M_id)" } },

        // Manual points changes: signed points per row.
        { "M_Integral", R"(
CREATE TABLE M_Integral (
    id          INTEGER      PRIMARY KEY AUTOINCREMENT,
    M_id        VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Date_Time   VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    Integral    INTEGER      NOT NULL DEFAULT 0,
    U_Name      VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Integral_bz VARCHAR(200) COLLATE NOCASE DEFAULT ''
))",
          { "CREATE INDEX idx_M_Integral_M_id ON M_Integral (M_id, Date_Time)",
            "CREATE INDEX idx_M_Integral_Date_Time ON M_Integral (Date_Time)" } },

        // Member reminders; Remind_DateTime takes the form of its Remind_Type.
        { "M_Remind", R"(
CREATE TABLE M_Remind (
    id              INTEGER     PRIMARY KEY AUTOINCREMENT,
    M_id            VARCHAR(50) COLLATE NOCASE DEFAULT '',
    Remind_DateTime VARCHAR(16) COLLATE NOCASE DEFAULT '',
    Remind_Type     INTEGER     NOT NULL DEFAULT 0,
    Remind_bz       VARCHAR(50) COLLATE NOCASE DEFAULT '',
    Remind_Content  TEXT        COLLATE NOCASE DEFAULT ''
))",
          { "CREATE INDEX idx_M_Remind_M_id ON M_Remind (M_id)" } },

        // Bills: sales, returns (negative amounts), count-card uses and hung bills.
        { "M_Consume", R"(
CREATE TABLE M_Consume (
    Consume_id     VARCHAR(50)  NOT NULL COLLATE NOCASE PRIMARY KEY,
    Date_Time      VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    M_id           VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    C_M_ID         VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Consume_Money  MONEY        NOT NULL DEFAULT 0,
    Consume_Degree INTEGER      NOT NULL DEFAULT 0,
    R_Integral     INTEGER      NOT NULL DEFAULT 0,
    R_Money        MONEY        NOT NULL DEFAULT 0,
    Cash           MONEY        NOT NULL DEFAULT 0,
    Reserve        MONEY        NOT NULL DEFAULT 0,
    Credit_Card    MONEY        NOT NULL DEFAULT 0,
    Integral       INTEGER      NOT NULL DEFAULT 0,
    FK_Djq         MONEY        NOT NULL DEFAULT 0,
    FK_Zfb         MONEY        NOT NULL DEFAULT 0,
    FK_Wx          MONEY        NOT NULL DEFAULT 0,
    FK_Qt          MONEY        NOT NULL DEFAULT 0,
    Debt           MONEY        NOT NULL DEFAULT 0,
    EraseMoney     MONEY        NOT NULL DEFAULT 0,
    Consume_BZ     VARCHAR(200) COLLATE NOCASE DEFAULT '',
    U_Name         VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    C_Name         VARCHAR(200) COLLATE NOCASE DEFAULT '',
    C_Gd           INTEGER      NOT NULL DEFAULT 0,
    del_zt         INTEGER      NOT NULL DEFAULT 0
))",
          { "CREATE INDEX idx_M_Consume_M_id ON M_Consume (M_id, Date_Time)",
            "CREATE INDEX idx_M_Consume_Date_Time ON M_Consume (Date_Time)" } },

        // Stock movements: purchase, supplier return, sale and sales-return lines. Stock_Moved
        // is what the line did to Goods.S_Amount (signed; 0 for goods kept without stock and
        // for hung bills), so that deleting the bill gives back exactly that; NULL on lines
        // written before it was kept.
        { "StockChange", R"(
CREATE TABLE StockChange (
    id           INTEGER      PRIMARY KEY AUTOINCREMENT,
    State        INTEGER      NOT NULL DEFAULT 0,
    StateBz      VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Date_Time    VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    G_id         VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Price        MONEY        NOT NULL DEFAULT 0,
    Rebate       FLOAT        NOT NULL DEFAULT 1,
    Member_Price MONEY        NOT NULL DEFAULT 0,
    Amount_IN    FLOAT        NOT NULL DEFAULT 0,
    Amount_OUT   FLOAT        NOT NULL DEFAULT 0,
    Profit       MONEY        NOT NULL DEFAULT 0,
    Consume_id   VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    M_id         VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    U_Name       VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Bz           VARCHAR(200) COLLATE NOCASE DEFAULT '',
    C_Name       VARCHAR(200) COLLATE NOCASE DEFAULT '',
    S_G_Unit     VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Jssp_Kssj    VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    Jssp_Jssj    VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    Stock_Moved  FLOAT
))",
          { "CREATE INDEX idx_StockChange_Consume_id ON StockChange (Consume_id)",
            "CREATE INDEX idx_StockChange_G_id ON StockChange (G_id, Date_Time)",
            // a goods' purchases and returns without reading its sales lines
            "CREATE INDEX idx_StockChange_G_id_State ON StockChange (G_id, State, Date_Time)",
            "CREATE INDEX idx_StockChange_Date_Time ON StockChange (Date_Time)",
            // the card change moves a member's goods lines to the new card
            "CREATE INDEX idx_StockChange_M_id ON StockChange (M_id)" } },

        // Points exchanges: one row per exchanged goods line; Stock_Moved as in StockChange.
        { "ExchangeGoods", R"(
CREATE TABLE ExchangeGoods (
    id                INTEGER      PRIMARY KEY AUTOINCREMENT,
    M_id              VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    G_id              VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Date_Time         VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    Exchange_Amount   FLOAT        NOT NULL DEFAULT 0,
    Exchange_Integral INTEGER      NOT NULL DEFAULT 0,
    Exchange_Bz       VARCHAR(100) COLLATE NOCASE DEFAULT '',
    U_Name            VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Stock_Moved       FLOAT
))",
          { "CREATE INDEX idx_ExchangeGoods_M_id ON ExchangeGoods (M_id, Date_Time)",
            "CREATE INDEX idx_ExchangeGoods_Date_Time ON ExchangeGoods (Date_Time)" } },

        // Goods file with prices, offers, points rules and stock. No column here may share a
        // name with StockChange or Grade_Rebate: the till joins them with bare column names.
        { "Goods", R"(
CREATE TABLE Goods (
    G_id           VARCHAR(50)  NOT NULL COLLATE NOCASE PRIMARY KEY,
    G_Sort         VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    G_Name         VARCHAR(200) COLLATE NOCASE DEFAULT '',
    G_Shorthand    VARCHAR(200) COLLATE NOCASE DEFAULT '',
    G_Unit         VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    G_Bz           VARCHAR(200) COLLATE NOCASE DEFAULT '',
    G_TM           VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Stock_State    INTEGER      NOT NULL DEFAULT 0,
    P_Price        MONEY        NOT NULL DEFAULT 0,
    S_Price        MONEY        NOT NULL DEFAULT 0,
    S_Rebate       MONEY        NOT NULL DEFAULT 1,
    Price_State    BIT          NOT NULL DEFAULT 0,
    Special_offer  MONEY        NOT NULL DEFAULT 0,
    Date_Time1     VARCHAR(10)  COLLATE NOCASE DEFAULT '',
    Date_Time2     VARCHAR(10)  COLLATE NOCASE DEFAULT '',
    Special_Goods  BIT          NOT NULL DEFAULT 0,
    G_Integral     INTEGER      NOT NULL DEFAULT 0,
    Exchange_State BIT          NOT NULL DEFAULT 0,
    E_Integral     INTEGER      NOT NULL DEFAULT 0,
    S_Amount       FLOAT        NOT NULL DEFAULT 0,
    Cost_Price     MONEY        NOT NULL DEFAULT 0,
    G_State        BIT          NOT NULL DEFAULT 1,
    Xzzt           INTEGER      NOT NULL DEFAULT 0,
    Xzsl           INTEGER      NOT NULL DEFAULT 0,
    Jssp_Zt        INTEGER      NOT NULL DEFAULT 0,
    Jssp_Je        FLOAT        NOT NULL DEFAULT 0
))",
          { "CREATE INDEX idx_Goods_G_Shorthand ON Goods (G_Shorthand)",
            "CREATE INDEX idx_Goods_G_TM ON Goods (G_TM)",
            "CREATE INDEX idx_Goods_G_Name ON Goods (G_Name)",
            "CREATE INDEX idx_Goods_G_Sort ON Goods (G_Sort)",
            "CREATE INDEX idx_Goods_Offer_End ON Goods (Date_Time2) WHERE Price_State = 1" } },

        // Goods categories, kept in the order the category list was sent.
        { "Goods_Sort", R"(
CREATE TABLE Goods_Sort (
    G_Sort VARCHAR(50) NOT NULL COLLATE NOCASE PRIMARY KEY
))",
          {} },

        // Unit names offered by the goods editor.
        { "Goods_Unit", R"(
CREATE TABLE Goods_Unit (
    G_Unit VARCHAR(50) NOT NULL COLLATE NOCASE PRIMARY KEY
))",
          {} },

        // Per-level item discount or item price of a goods (DJ_ZT 0 rate, 1 price, 2 none).
        { "Grade_Rebate", R"(
CREATE TABLE Grade_Rebate (
    id        INTEGER     PRIMARY KEY AUTOINCREMENT,
    C_R_Name  VARCHAR(50) COLLATE NOCASE DEFAULT '',
    G_ID      VARCHAR(50) COLLATE NOCASE DEFAULT '',
    DJ_Rebate FLOAT       NOT NULL DEFAULT 1,
    DJ_Price  MONEY       NOT NULL DEFAULT 0,
    DJ_ZT     INTEGER     NOT NULL DEFAULT 2
))",
          { "CREATE UNIQUE INDEX idx_Grade_Rebate_G_ID ON Grade_Rebate (G_ID, C_R_Name)" } },

        // Operators; the name is unique (case-insensitively) and "admin" is built in.
        { "Users", R"(
CREATE TABLE Users (
    id     VARCHAR(20)  NOT NULL COLLATE NOCASE PRIMARY KEY,
    U_Name VARCHAR(50)  NOT NULL COLLATE NOCASE,
    U_Pass VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    C_ID   VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    C_Name VARCHAR(100) COLLATE NOCASE DEFAULT ''
))",
          { "CREATE UNIQUE INDEX idx_Users_U_Name ON Users (U_Name)" } },

        // Permission strings of each operator, one '0'/'1' character per flag and area.
        { "UserPopedom", R"(
CREATE TABLE UserPopedom (
    u_id      VARCHAR(20) NOT NULL COLLATE NOCASE PRIMARY KEY,
    M_Consume VARCHAR(65) COLLATE NOCASE DEFAULT '',
    Member    VARCHAR(65) COLLATE NOCASE DEFAULT '',
    Report    VARCHAR(65) COLLATE NOCASE DEFAULT '',
    Goods     VARCHAR(65) COLLATE NOCASE DEFAULT '',
    Sys_Setup VARCHAR(65) COLLATE NOCASE DEFAULT ''
))",
          {} },

        // System parameters: one row, loaded by every till at start-up.
        { "Sys_Setup", R"(
CREATE TABLE Sys_Setup (
    Birthday       BIT         NOT NULL DEFAULT 0,
    UpDay          INTEGER     NOT NULL DEFAULT 0,
    Everyday       BIT         NOT NULL DEFAULT 0,
    Telephone      BIT         NOT NULL DEFAULT 0,
    SMS_TX         BIT         NOT NULL DEFAULT 0,
    ModMoney       BIT         NOT NULL DEFAULT 0,
    MinusStock     BIT         NOT NULL DEFAULT 0,
    AddConsume     BIT         NOT NULL DEFAULT 0,
    Decimal_Digits INTEGER     NOT NULL DEFAULT 2,
    Clear_Member   BIT         NOT NULL DEFAULT 0,
    Only_Brush     BIT         NOT NULL DEFAULT 0,
    Use_ID         BIT         NOT NULL DEFAULT 0,
    BlurQuery      BIT         NOT NULL DEFAULT 0,
    Show_Date      BIT         NOT NULL DEFAULT 0,
    Int_Consume    BIT         NOT NULL DEFAULT 0,
    Integral       INTEGER     NOT NULL DEFAULT 0,
    jckxz          INTEGER     NOT NULL DEFAULT 0,
    SelectTJ       VARCHAR(8)  COLLATE NOCASE DEFAULT '',
    IC             BIT         NOT NULL DEFAULT 0,
    IC_LX          INTEGER     NOT NULL DEFAULT 0,
    IC_DK          INTEGER     NOT NULL DEFAULT 0,
    IC_MM          VARCHAR(50) COLLATE NOCASE DEFAULT ''
))",
          {}, "系统参数表 Sys_Setup 只能有一行" },

        // Branches of the chain; operators, members and bills carry the branch name.
        { "ChainSet", R"(
CREATE TABLE ChainSet (
    id            VARCHAR(50)  NOT NULL COLLATE NOCASE PRIMARY KEY,
    Chain_Name    VARCHAR(100) COLLATE NOCASE DEFAULT '',
    Chain_TEL     VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    Chain_Address VARCHAR(200) COLLATE NOCASE DEFAULT ''
))",
          {} },

        // Operation log written by the server's typed methods.
        { "Log_Work", R"(
CREATE TABLE Log_Work (
    id       INTEGER      PRIMARY KEY AUTOINCREMENT,
    Log_Time VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    Content  VARCHAR(500) COLLATE NOCASE DEFAULT '',
    U_Name   VARCHAR(50)  COLLATE NOCASE DEFAULT ''
))",
          { "CREATE INDEX idx_Log_Work_Log_Time ON Log_Work (Log_Time)" } },

        // Log of every SMS sent (Tel may hold a whole list of numbers, one per line).
        { "SMS_Record", R"(
CREATE TABLE SMS_Record (
    id        INTEGER      PRIMARY KEY AUTOINCREMENT,
    Date_Time VARCHAR(19)  COLLATE NOCASE DEFAULT '',
    Tel       TEXT         COLLATE NOCASE DEFAULT '',
    nr        TEXT         COLLATE NOCASE DEFAULT '',
    M_Name    VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    zt        VARCHAR(200) COLLATE NOCASE DEFAULT '',
    U_Name    VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    sl        INTEGER      NOT NULL DEFAULT 1,
    bz        VARCHAR(50)  COLLATE NOCASE DEFAULT ''
))",
          { "CREATE INDEX idx_SMS_Record_Date_Time ON SMS_Record (Date_Time)" } },

        // SMS gateway account, notification switches and templates: one row.
        { "SMS_SYS", R"(
CREATE TABLE SMS_SYS (
    SMS_Name VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    SMS_Pass VARCHAR(50)  COLLATE NOCASE DEFAULT '',
    net      INTEGER      NOT NULL DEFAULT 0,
    hysr     BIT          NOT NULL DEFAULT 0,
    hyjf     BIT          NOT NULL DEFAULT 0,
    hyxf     BIT          NOT NULL DEFAULT 0,
    dhjf     BIT          NOT NULL DEFAULT 0,
    hysr_nr  VARCHAR(500) COLLATE NOCASE DEFAULT '',
    hyjf_nr  VARCHAR(500) COLLATE NOCASE DEFAULT '',
    hyxf_nr  VARCHAR(500) COLLATE NOCASE DEFAULT '',
    dhjf_nr  VARCHAR(500) COLLATE NOCASE DEFAULT '',
    Auto_dl  BIT          NOT NULL DEFAULT 0
))",
          {}, "短信设置表 SMS_SYS 只能有一行" },

        // Log of incoming calls seen by the caller-ID box.
        { "Tel_Record", R"(
CREATE TABLE Tel_Record (
    id        INTEGER     PRIMARY KEY AUTOINCREMENT,
    Date_Time VARCHAR(19) COLLATE NOCASE DEFAULT '',
    M_id      VARCHAR(50) COLLATE NOCASE DEFAULT '',
    M_Name    VARCHAR(50) COLLATE NOCASE DEFAULT '',
    Tel_HM    VARCHAR(50) COLLATE NOCASE DEFAULT ''
))",
          { "CREATE INDEX idx_Tel_Record_Date_Time ON Tel_Record (Date_Time)",
            "CREATE INDEX idx_Tel_Record_M_id ON Tel_Record (M_id)" } },

        // The server's own tables below: the till's SQL text does not write them, and reads
        // neither the sign-ons nor the answers.

        // Operator sign-ons of the tills, so that a till that reconnects (a restarted server,
        // a lost link) stays signed on: the SHA-256 of the token handed to the till at czydl,
        // never the token itself, and the operator's row (Users.id). Sign_Time in seconds
        // since 1970 (UTC).
        { "Sign_On", R"(
CREATE TABLE Sign_On (
    Token_Hash VARCHAR(64)  NOT NULL COLLATE NOCASE PRIMARY KEY,
    Client_ID  VARCHAR(100) NOT NULL COLLATE NOCASE DEFAULT '',
    U_ID       VARCHAR(20)  NOT NULL COLLATE NOCASE DEFAULT '',
    Sign_Time  INTEGER      NOT NULL DEFAULT 0
))",
          { "CREATE INDEX idx_Sign_On_Client_ID ON Sign_On (Client_ID)",
            "CREATE INDEX idx_Sign_On_U_ID ON Sign_On (U_ID)" }, nullptr, true },

        // The answers of the tills' writes by request id, written in the write's own
        // transaction: a repeat of a write whose answer was lost gets the first answer.
        // Reply holds the in-out values and the result; Call_Time in seconds since 1970 (UTC).
        { "Call_Reply", R"(
CREATE TABLE Call_Reply (
    Request_ID VARCHAR(128) NOT NULL COLLATE NOCASE PRIMARY KEY,
    Client_ID  VARCHAR(100) NOT NULL COLLATE NOCASE DEFAULT '',
    Method     VARCHAR(50)  NOT NULL COLLATE NOCASE DEFAULT '',
    Reply      BLOB,
    Call_Time  INTEGER      NOT NULL DEFAULT 0
))",
          { "CREATE INDEX idx_Call_Reply_Call_Time ON Call_Reply (Call_Time)" }, nullptr, true },

        // The followers of the shop's WeChat official account, as the shop imports them from
        // the account's own export (the server does not talk to WeChat): the member editor
        // searches them by nickname to bind a member.
        { "Wx_User", R"(
CREATE TABLE Wx_User (
    OpenID      VARCHAR(50)  NOT NULL COLLATE NOCASE PRIMARY KEY,
    NickName    VARCHAR(50)  NOT NULL COLLATE NOCASE DEFAULT '',
    Address     VARCHAR(100) NOT NULL COLLATE NOCASE DEFAULT '',
    Import_Time VARCHAR(19)  NOT NULL COLLATE NOCASE DEFAULT ''
))",
          { "CREATE INDEX idx_Wx_User_NickName ON Wx_User (NickName)" }, nullptr, true },

        // The server's tasks that run once a day whatever the number of tills (the daily
        // member update): the date of each one's last run, "yyyy-mm-dd".
        { "Daily_Task", R"(
CREATE TABLE Daily_Task (
    Task     VARCHAR(50) NOT NULL COLLATE NOCASE PRIMARY KEY,
    Run_Date VARCHAR(10) NOT NULL COLLATE NOCASE DEFAULT ''
))",
          {}, nullptr, true },
    };
    return all;
}

// The BIT columns of a CREATE TABLE text, in declaration order.
QStringList bitColumns(const QString &createSql)
{
    static const QRegularExpression bitLine(QStringLiteral(R"(^\s*(\w+)\s+BIT\b)"),
                                            QRegularExpression::MultilineOption);
    QStringList columns;
    for (auto it = bitLine.globalMatch(createSql); it.hasNext();)
        columns << it.next().captured(1);
    return columns;
}

// AFTER INSERT and AFTER UPDATE OF triggers that store every true value of a BIT column
// (the till writes -1) as 1. The WHEN clause keeps ordinary 0/1 writes free of extra work.
QStringList booleanTriggers(const QString &table, const QStringList &columns)
{
    QStringList fixes, tests;
    for (const QString &c : columns) {
        fixes << QStringLiteral("    UPDATE %1 SET %2 = 1 WHERE rowid = NEW.rowid AND %2 NOT IN (0, 1);")
                     .arg(table, c);
        tests << QStringLiteral("NEW.%1 NOT IN (0, 1)").arg(c);
    }
    const QString when = tests.join(QStringLiteral(" OR "));
    const QString body = fixes.join(u'\n');
    return {
        QStringLiteral("CREATE TRIGGER trg_%1_bool_ins AFTER INSERT ON %1\nWHEN %2\nBEGIN\n%3\nEND")
            .arg(table, when, body),
        QStringLiteral("CREATE TRIGGER trg_%1_bool_upd AFTER UPDATE OF %2 ON %1\nWHEN %3\nBEGIN\n%4\nEND")
            .arg(table, columns.join(QStringLiteral(", ")), when, body),
    };
}

// The till updates the settings tables without a condition, so a second row would silently
// take every change as well: refuse it.
QString oneRowTrigger(const QString &table, const QString &message)
{
    return QStringLiteral("CREATE TRIGGER trg_%1_one_row BEFORE INSERT ON %1\n"
                          "WHEN (SELECT count(*) FROM %1) > 0\n"
                          "BEGIN\n    SELECT RAISE(ABORT, '%2');\nEND")
        .arg(table, message);
}

// Goods with stock or with lines in the movement history or the points exchanges stay
// on file: their history needs them, and they can be disabled instead.
QString goodsDeleteGuard()
{
    return QStringLiteral("CREATE TRIGGER trg_Goods_keep_used BEFORE DELETE ON Goods\n"
                          "WHEN OLD.S_Amount <> 0 OR EXISTS (SELECT 1 FROM StockChange WHERE G_id = OLD.G_id)\n"
                          "  OR EXISTS (SELECT 1 FROM ExchangeGoods WHERE G_id = OLD.G_id)\n"
                          "BEGIN\n    SELECT RAISE(ABORT, '%1');\nEND")
        .arg(QStringLiteral("该商品已有库存或进销记录，不能删除，可以禁用该商品！"));
}

QString sqlText(const QString &s)
{
    return u'\'' + QString(s).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Every permission flag granted, one string per area in the order of the permission tree:
// cashier, members, reports, goods, settings.
QString allPermissionsInsert(const QString &userId)
{
    static const int flagCounts[] = { 14, 17, 9, 8, 10 };
    QStringList values { sqlText(userId) };
    for (int n : flagCounts)
        values << sqlText(QString(n, u'1'));
    return QStringLiteral("INSERT INTO UserPopedom (u_id, M_Consume, Member, Report, Goods, Sys_Setup)\n"
                          "VALUES (%1)")
        .arg(values.join(QStringLiteral(", ")));
}

// The column definitions of a CREATE TABLE text: one per line between the parentheses.
QStringList columnDefinitions(const QString &createSql)
{
    const int open = createSql.indexOf(u'(');
    const int close = createSql.lastIndexOf(u')');
    QStringList columns;
    for (QString line : createSql.mid(open + 1, close - open - 1).split(u'\n')) {
        line = line.trimmed();
        if (line.endsWith(u','))
            line.chop(1);
        if (!line.isEmpty())
            columns << line.trimmed();
    }
    return columns;
}

std::vector<Schema::TableDefinition> buildTableDefinitions()
{
    std::vector<Schema::TableDefinition> out;
    for (const Table &t : tables()) {
        Schema::TableDefinition d;
        d.name = QString::fromLatin1(t.name);
        d.create = QString::fromUtf8(t.create).trimmed();
        d.columns = columnDefinitions(d.create);
        for (const char *index : t.indexes)
            d.indexes << QString::fromUtf8(index);
        const QStringList bits = bitColumns(d.create);
        if (!bits.isEmpty())
            d.triggers << booleanTriggers(d.name, bits);
        if (d.name == QLatin1String("Goods"))
            d.triggers << goodsDeleteGuard();
        if (t.oneRowMessage)
            d.triggers << oneRowTrigger(d.name, QString::fromUtf8(t.oneRowMessage));
        d.serverOwn = t.serverOwn;
        out.push_back(d);
    }
    return out;
}

QStringList buildCreateStatements()
{
    QStringList statements;
    for (const Schema::TableDefinition &d : Schema::tableDefinitions())
        statements << d.create << d.indexes << d.triggers;
    return statements;
}

QStringList buildSeedStatements()
{
    return {
        // The head office, so that the built-in operator and new operators have a branch.
        QStringLiteral(R"(
INSERT INTO ChainSet (id, Chain_Name, Chain_TEL, Chain_Address)
VALUES ('01', '总店', '', ''))").trimmed(),

        // The built-in administrator; the server puts the configured password in U_Pass.
        QStringLiteral(R"(
INSERT INTO Users (id, U_Name, U_Pass, C_ID, C_Name)
VALUES ('01', '%1', '', '01', '总店'))").arg(QStringView(Names::Admin)).trimmed(),

        allPermissionsInsert(QStringLiteral("01")),

        // The walk-in member sold to by "无卡消费"; it holds no card type and earns no points.
        QStringLiteral(R"(
INSERT INTO Member (M_id, Use_ID, M_Name, M_Shorthand, Add_Data, M_State, U_Name, C_Name)
VALUES ('%1', '', '散客', 'SK', strftime('%Y-%m-%d', 'now', 'localtime'), 0, '%2', '总店'))")
            .arg(QStringView(Names::WalkInMember), QStringView(Names::Admin))
            .trimmed(),

        // Points: one point per yuan spent, earned when stored value is spent.
        QStringLiteral(R"(
INSERT INTO Integral (UseIntegral, Integral, Integral_Mod, Djq_jf, Multilayer, Introducer,
                      Rewards, Formula, Diploid, DateTime1, DateTime2, UpdateGrade)
VALUES (1, 1, 1, 0, 0, 0, 0, 1, 0, '', '', 0))").trimmed(),

        // System parameters: fuzzy search by card number, name and shorthand; two decimals;
        // 100 points pay one yuan; selling below zero stock allowed until stock is kept.
        QStringLiteral(R"(
INSERT INTO Sys_Setup (Birthday, UpDay, Everyday, Telephone, SMS_TX, ModMoney, MinusStock,
                       AddConsume, Decimal_Digits, Clear_Member, Only_Brush, Use_ID, BlurQuery,
                       Show_Date, Int_Consume, Integral, jckxz, SelectTJ, IC, IC_LX, IC_DK, IC_MM)
VALUES (1, 3, 0, 0, 0, 0, 1,
        0, 2, 0, 0, 0, 1,
        0, 1, 100, 0, '11100000', 0, 0, 0, ''))").trimmed(),

        // SMS: no account yet, every notification off, a ready template for each kind.
        QStringLiteral(R"(
INSERT INTO SMS_SYS (SMS_Name, SMS_Pass, net, hysr, hyjf, hyxf, dhjf,
                     hysr_nr, hyjf_nr, hyxf_nr, dhjf_nr, Auto_dl)
VALUES ('', '', 0, 0, 0, 0, 0,
        '尊敬的<会员姓名>，祝您生日快乐！',
        '尊敬的<会员姓名>，您于<当前日期>交费<交费金额>元，卡内余额<卡内余额>元。',
        '尊敬的<会员姓名>，您于<当前日期>消费<消费金额>元，本次积分<本次积分>，当前积分<当前积分>。',
        '尊敬的<会员姓名>，您于<当前日期>兑换积分<兑换积分>分，当前积分<当前积分>分。',
        0))").trimmed(),
    };
}

} // namespace

namespace Schema {

int version()
{
    // 3: M_Money.U_Name as wide as the operators' names
    // 4: StockChange.Stock_Moved and ExchangeGoods.Stock_Moved
    // 5: M_Transfer
    // 6: Wx_User
    // 7: the search indexes of the members' further texts and of the goods; the indexes of
    //    every column a method finds its rows by
    // 8: the search indexes keep each trigram's place, a search's text is a phrase of them
    // 9: the index of a goods' movements by their kind
    // 10: a sign-on names its operator's row (Sign_On.U_ID)
    // 11: the inner numbers' index leaves the empty one out
    return 11;
}

const QStringList &createStatements()
{
    static const QStringList statements = buildCreateStatements();
    return statements;
}

const QStringList &seedStatements()
{
    static const QStringList statements = buildSeedStatements();
    return statements;
}

const std::vector<TableDefinition> &tableDefinitions()
{
    static const std::vector<TableDefinition> all = buildTableDefinitions();
    return all;
}

QString columnName(const QString &columnDefinition)
{
    return columnDefinition.section(u' ', 0, 0, QString::SectionSkipEmpty);
}

bool isServerTable(const QString &name)
{
    for (const TableDefinition &d : tableDefinitions()) {
        if (d.serverOwn && d.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

const QString &clearPasswordTable()
{
    static const QString create = QStringLiteral("CREATE TABLE legacy_passwords (id VARCHAR(20) NOT NULL COLLATE NOCASE PRIMARY KEY)");
    return create;
}

} // namespace Schema
