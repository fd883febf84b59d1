#pragma once
// The columns the cashier reads of a member and of the member's history: one list for the
// till's own queries and for the server's one-trip lookup (CashierMember), so that both give
// the cashier the same datasets.

namespace CashierReads {

// The member panel and state (no password hash: M_Pass only says whether there is one).
inline constexpr char MemberColumns[] =
    "M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Introducer,M_Money,M_Consume,"
    "M_Degree,M_Pass,AutoUp,M_State,End_Data,M_Sex,BirState,M_Birthday,M_Tel,M_Credentials,M_Address,M_Bz,"
    "Remain_Money,OpenID,NickName";

// The bills tab (M_Consume).
inline constexpr char BillColumns[] =
    "Consume_id,Date_Time,M_id,Consume_Money,U_Name,R_Integral,R_Money,Cash,Reserve,Credit_Card,Debt,"
    "Integral,Consume_BZ,Consume_Degree,EraseMoney,FK_Djq,FK_Zfb,FK_Wx,FK_Qt,C_Gd";

// The top-ups tab (M_Money).
inline constexpr char TopUpColumns[] =
    "id,M_id,Money_State,M_Money,Preferential_Money,M_Degree,Money_Bz,Money_DateTime,U_Name,Integral";

// The exchanges tab (ExchangeGoods joined with Goods).
inline constexpr char ExchangeColumns[] =
    "ExchangeGoods.id,ExchangeGoods.G_id,G_Name,Date_Time,Exchange_Amount,Exchange_Integral,Exchange_Bz";

// The goods lines of one bill (StockChange joined with Goods); %1 is the quantity column:
// Amount_OUT of a sale, Amount_IN of a return.
inline constexpr char BillLineColumns[] =
    "id,StockChange.G_id,G_Name,Price,%1 as sl,Rebate,Consume_id,Price*Rebate as zhj,Member_Price*%1 as zje,Member_Price";

// StockChange.State of a bill's lines.
inline constexpr int SoldLines = 2;
inline constexpr int ReturnedLines = 3;

} // namespace CashierReads
