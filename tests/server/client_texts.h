#pragma once
// The SQL texts the till sends, as its screens build them, with a value that the seeded rows
// of the dialect test give in the first row. Shared by the dialect's test and the test of
// what the server lets the till's text do. Some writes an older till sent are here for the
// dialect: the operators and the settings rows are written by typed methods now.

struct ClientSql
{
    // Sent exactly as written. Entries keep a leading space, doubled spaces, mixed table and
    // column case such as member and Member, and a quote doubled inside 'p''w', so tidying a text
    // changes what is sent. The texts rely on features such as left(x,10) to cut a date-time to
    // its day, len() for a string's length, + to join strings, union all, and 0=0 as the head of a
    // where clause that later 'and' terms extend.
    const char *sql;
    // An entry written with only its text leaves this and expected as nullptr. Where the query
    // names a result with as, the column is that alias, for example "xj" from sum(Cash) as xj or
    // "m" from max(m_id) as m.
    const char *column = nullptr;     // checked in the first row when set
    // Each entry either sets both column and expected or neither. Values are written as text in
    // the form the entries give them: "35" for sum(Cash) but "35.0" for a product with
    // Member_Price, and "50.5" for a stored balance.
    const char *expected = nullptr;
};

// The size is deduced from the initialisers, so adding an entry needs no count. Writes (inserts,
// updates and deletes) sit among the reads. Where the array is run in order, an entry's place can
// matter: for instance, the count expecting 2 goods of one sort comes before the delete of goods
// '00002'.
inline constexpr ClientSql kClientSql[] = {
    // start-up, session and shared helpers
    {" select M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Introducer,"
     "M_Money,M_Consume,M_Degree,M_Pass,AutoUp,M_State,End_Data,M_Sex,BirState,M_Birthday,M_Tel,"
     "M_Credentials,M_Address,M_Bz,Remain_Money,OpenID,NickName from Member  where M_id like "
     "'%00001%' or M_Name like '%00001%' or M_Shorthand like '%00001%'", "M_Name", "张三"},
    {" select Use_ID,Birthday,UpDay,Everyday,BlurQuery,Only_Brush,Int_Consume,ModMoney,"
     "Decimal_Digits,AddConsume,Clear_Member, Telephone,Integral,MinusStock,SelectTJ,SMS_TX,IC,"
     "IC_LX,IC_DK,jckxz from Sys_Setup", "SelectTJ", "11100000"},
    {"select IC_MM from Sys_Setup"},
    {"select Formula,UseIntegral,Integral,Diploid,DateTime1,Integral_Mod,Djq_jf from Integral",
     "Integral", "10"},
    {"select G_Unit from Goods_Unit"},
    {"select C_D_Name from Degree_Card"},
    {"select C_B_Name from Bank_Card"},
    {"select G_Sort from Goods_Sort"},
    {"select U_Name from Users"},
    {"select C_R_Name from Rebate_Card"},
    {"select ID,Chain_Name from ChainSet ", "Chain_Name", "总店"},
    {"select max(m_id) as m from member where len(m_id)=5", "m", "00002"},
    {"select M_Money from Member where M_Id='00001'", "M_Money", "50.5"},
    {"select count(Consume_Degree) as Consume_Degree from M_Consume where M_id='00001' and "
     "Consume_Degree>0 and del_zt=0 and left(Date_Time,10)='2024-05-20'", "Consume_Degree", "1"},
    {"select * from Users", "U_Name", "admin"},
    {"select * from UserPopedom where u_id='120000'", "Member", "1111"},
    {"select M_ID,M_Name from Member where M_Tel like '%13800138000%'", "M_Name", "张三"},
    {"insert into Tel_Record(Date_Time,M_id,M_Name,Tel_HM) values('2024-05-20 10:00:00','00001',"
     "'张三','13800138000')"},
    // birthday pass: two parts, the calendar word joined to the birthday
    {"select M_id,M_Name,'生日提醒' as lx,'公历'+M_Birthday as Remind_bz,M_Tel,M_Consume,"
     "M_Integral from Member where BirState=0 and M_Birthday<>'' and M_Birthday>='05-20' and "
     "M_Birthday<='05-27' and (SrSMS_ZT<>'2024' or SrSMS_ZT is null) union all select M_id,"
     "M_Name,'生日提醒' as lx,'农历'+M_Birthday as Remind_bz,M_Tel,M_Consume,M_Integral from "
     "Member where BirState=1 and M_Birthday<>'' and M_Birthday>='04-13' and M_Birthday<='04-20' "
     "and (SrSMS_ZT<>'2024' or SrSMS_ZT is null)", "Remind_bz", "公历05-27"},
    {"update Member set SrSMS_ZT='2024' where M_ID='00001'"},
    // SMS
    {"select * from SMS_SYS"},
    {"insert into SMS_Record(Date_Time,Tel,nr,M_Name,zt,U_Name,sl,bz) values('2024-05-20 "
     "10:00:00','13800138000','祝您生日快乐','张三','成功','admin',1,'')"},
    {"update SMS_SYS set SMS_Name='shop',SMS_Pass='p''w',net=0"},
    {"update SMS_SYS set hysr=-1"},
    {"update SMS_SYS set hysr_nr='尊敬的[会员姓名]，祝您生日快乐！'"},
    {"select * from SMS_Record where left(Date_Time,10)>='2024-05-01' and left(Date_Time,10)<="
     "'2024-05-31' and (tel like '%138%' or nr like '%138%') order by id desc"},
    {"delete from SMS_Record"},
    // operators, settings, branches, log
    {"select count(*) as n from Users where U_Name='admin' and id<>'130000'", "n", "1"},
    {"update Users set U_Pass='123' where U_Name='admin'"},
    {"update Sys_Setup set Birthday=-1,UpDay=3,Everyday=-1,Telephone=0,SMS_Tx=-1"},
    {"update Sys_Setup set ModMoney=-1,MinusStock=0,AddConsume=-1,Decimal_Digits=2,Clear_Member="
     "0,Only_Brush=0,Use_ID=0,BlurQuery=-1,Show_Date=0,Int_Consume=-1,Integral=100,jckxz=0"},
    {"update Sys_Setup set SelectTJ='11100000',BlurQuery=-1"},
    {"update Sys_Setup set IC=-1,IC_LX=1,IC_DK=0,IC_MM=''"},
    {"select * from ChainSet where id='02'"},
    {"select id,Log_Time,Content,U_Name from Log_Work where Log_Time between '2024-05-01' and "
     "'2024-05-20 23:59:59' and Content like '%登录%' order by Log_Time desc", "Content",
     "操作员登录"},
    // members
    {"select * from Member where M_Credentials='110' and M_id<>'00002'", "M_id", "00001"},
    {"select M_id,M_Name,C_B_Name,C_D_Name,C_R_Name,M_Degree from Member where (M_id like '%张%' "
     "or M_Name like '%张%' or M_Shorthand like '%张%') and M_id<>'00002'", "M_id", "00001"},
    {"select M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Money,M_Tel from "
     "Member where 0=0  and (M_id like '%李%' or M_Name like '%李%' or M_Shorthand like '%李%' or "
     "M_Tel like '%李%') and M_State=0 order by Add_Data desc", "M_id", "00002"},
    {"select m_id,m_name from Member where M_id like '%0%' or M_Name like '%0%'"},
    {"select M_id,M_Name from Member where 0=0  and M_Money between 0 and 100 and M_Integral>="
     "10 and Add_Data>='2024-01-01' and Add_Data<='2024-12-31' and C_R_Name='金卡' and M_Birthday"
     " like '%05-%' order by Add_Data desc", "M_id", "00001"},
    {"select M_Money.id,M_Money.M_id,M_Name,Money_State,M_Money.M_Money,Preferential_Money,"
     "M_Money.C_Name,M_Money.M_Degree,Money_Bz,Money_DateTime,M_Money.U_Name,M_Money.Integral from"
     " M_Money,Member where M_Money.M_id=Member.M_id and left(Money_DateTime,10)>='2024-05-01' "
     "and left(Money_DateTime,10)<='2024-05-31' and Money_State=1 and M_Money.C_Name='总店' "
     "order by Money_DateTime desc", "M_Money", "100"},
    {"select M_id,M_Name,C_B_Name,M_Money from Member where (M_id like '%0%' or M_Name like '%0%' "
     "or M_Shorthand like '%0%') and C_B_Name<>'' and M_id<>'00001'", "M_id", "00002"},
    {"insert into M_Remind(M_id,Remind_DateTime,Remind_Type,Remind_bz,Remind_Content) values("
     "'00001','20 08:30',2,'20号08:30','月度回访')"},
    {"update M_Remind set Remind_DateTime='08:30',Remind_Type=1,Remind_bz='08:30',"
     "Remind_Content='每日' where id=1"},
    {"delete from M_Remind where id=2"},
    // today's reminders of one member: six parts
    {"select 0 as id,M_id,'生日提醒' as lx,4 as Remind_Type,'公历'+M_Birthday as Remind_bz,"
     "'会员生日提前'+'7'+'天提醒' as Remind_Content from Member where BirState=0 and M_Birthday"
     "<>'' and M_Birthday>='05-20' and M_Birthday<='05-27' and M_id='00001' union all select 0 "
     "as id,M_id,'生日提醒' as lx,4 as Remind_Type,'农历'+M_Birthday as Remind_bz,'会员生日提前'"
     "+'7'+'天提醒' as Remind_Content from Member where BirState=1 and M_Birthday<>'' and "
     "M_Birthday>='04-13' and M_Birthday<='04-20' and M_id='00001' union all select id,M_id,"
     "'一次提醒' as lx,Remind_Type,Remind_bz,Remind_Content from M_Remind where Remind_Type=0 and "
     "left(Remind_DateTime,10)='2024-05-20' and M_id='00001' union all select id,M_id,'每日提醒'"
     " as lx,Remind_Type,Remind_bz,Remind_Content from M_Remind where Remind_Type=1 and M_id="
     "'00001' union all select id,M_id,'每月提醒' as lx,Remind_Type,Remind_bz,Remind_Content from "
     "M_Remind where Remind_Type=2 and left(Remind_DateTime,2)='20' and M_id='00001' union all "
     "select id,M_id,'每年提醒' as lx,Remind_Type,Remind_bz,Remind_Content from M_Remind where "
     "Remind_Type=3 and left(Remind_DateTime,5)='05-20' and M_id='00001'", "Remind_Content",
     "会员生日提前7天提醒"},
    {"select M_Remind.M_id,M_Name,'每年提醒' as lx,Remind_bz,Remind_Content,M_Tel from M_Remind,"
     "Member where M_Remind.M_id=Member.M_id and Remind_Type=3 and left(Remind_DateTime,5)>="
     "'05-01' and left(Remind_DateTime,5)<='05-31'", "Remind_bz", "05月20号09:00"},
    // cashier
    {"select M_id,C_M_ID from Child_Member where C_M_ID='S001'", "M_id", "00001"},
    {"select C_Rebate from Rebate_Card where C_R_Name='金卡'", "C_Rebate", "0.9"},
    {"select M_Picture from Member where M_id='00001'"},
    {"select Consume_id,Date_Time,M_id,Consume_Money,U_Name,R_Integral,R_Money,Cash,Reserve,"
     "Credit_Card,Debt,Integral,Consume_BZ,Consume_Degree,EraseMoney,FK_Djq,FK_Zfb,FK_Wx,FK_Qt,"
     "C_Gd from M_Consume where M_id='88888888' and del_zt=0 and left(Date_Time,10)='2024-05-20' "
     "order by Date_Time desc", "Consume_id", "XF003"},
    {"select ExchangeGoods.id,ExchangeGoods.G_id,G_Name,Date_Time,Exchange_Amount,"
     "Exchange_Integral,Exchange_Bz from ExchangeGoods,Goods where ExchangeGoods.G_id=Goods.G_id "
     "and M_id='00001' order by Date_Time desc", "G_Name", "可乐"},
    {"select id,StockChange.G_id,G_Name,Price,Amount_OUT as sl,Rebate,Consume_id,Price*Rebate as "
     "zhj,Member_Price*Amount_OUT as zje,Member_Price from StockChange,Goods where "
     "StockChange.G_id=Goods.G_id and State=2 and Consume_id='XF001'", "zje", "35.0"},
    {"select * from Goods where G_State=1 and (G_id like '%可%' or G_Name like '%可%' or "
     "G_Shorthand like '%可%' or G_TM like '%可%')", "G_id", "00001"},
    {"select DJ_Rebate,DJ_Price,DJ_ZT from Grade_Rebate where G_ID='00001' and C_R_Name='金卡'"},
    {"select S_Amount from Goods where G_id='00001'", "S_Amount", "38.0"},
    // shift handover
    {"select count(Consume_id) as n,sum(Reserve),sum(Cash) as xj,sum(Credit_Card),sum(Integral),"
     "sum(Debt),sum(EraseMoney),sum(FK_Djq),sum(FK_Zfb),sum(FK_Wx),sum(FK_Qt) from M_Consume where"
     " Date_Time>='2024-05-20 08:00:00' and Date_Time<='2024-05-20 20:00:00' and Consume_Money>=0 "
     "and Consume_Degree=0 and del_zt=0 and U_Name='admin'", "xj", "35"},
    {"select count(Consume_id),sum(abs(Reserve)),sum(abs(Cash)) as xj,sum(abs(Credit_Card)),"
     "sum(abs(Integral)),sum(FK_Djq),sum(FK_Zfb),sum(FK_Wx),sum(FK_Qt) from M_Consume where "
     "Consume_Money<0 and Consume_Degree=0 and del_zt=0", "xj", "7"},
    {"select count(Consume_id),sum(Consume_Degree) as cs from M_Consume where Consume_Degree<>0 "
     "and del_zt=0", "cs", "1"},
    {"select sum(M_Money),sum(Preferential_Money) as yh from M_Money where Money_DateTime>="
     "'2024-05-20 08:00:00' and Money_DateTime<='2024-05-20 20:00:00' and Money_State=1",
     "yh", "10"},
    {"select count(id),sum(Amount_IN),sum(Price*Amount_IN) as je from StockChange where "
     "Date_Time>='2024-05-19 00:00:00' and Date_Time<='2024-05-20 23:59:59' and State=0", "je",
     "100.0"},
    // goods
    {"select max(G_id) as m from Goods where len(G_id)=5", "m", "00002"},
    {"select count(G_Sort) as n from Goods where G_Sort='饮料'", "n", "2"},
    {"select * from Goods where 0=0 and (G_id like '%雪%' or G_Name like '%雪%' or G_Shorthand "
     "like '%雪%' or G_TM like '%雪%') and G_Sort='饮料' and G_State<>0"},
    {"select C_R_Name,Grade_Rebate.G_ID,DJ_Rebate,DJ_Price,G_Name,S_Price,id,dj_zt from "
     "Grade_Rebate,Goods where Grade_Rebate.G_ID=Goods.G_id and Grade_Rebate.G_ID='00001'",
     "G_Name", "可乐"},
    {"select * from Goods where G_State=1 and Stock_State=0 and G_Sort='饮料' and (G_id like "
     "'%kl%' or G_Name like '%kl%' or G_Shorthand like '%kl%')", "G_id", "00001"},
    {"select id,Date_Time,Price,Amount_IN,Amount_IN*Price as zje,Member_Price from StockChange "
     "where (State=0 or State=1) and G_id='00001' order by Date_Time desc", "zje", "100.0"},
    {"select id,StateBz,Date_Time,StockChange.G_id,G_Name,G_Sort,G_Unit,Member_Price,Amount_IN,"
     "Amount_OUT,Rebate,(Amount_OUT+Amount_IN)*Member_Price as zje,U_Name,Bz,M_id from "
     "StockChange,Goods where StockChange.G_id=Goods.G_id and left(Date_Time,10) between "
     "'2024-05-20' and '2024-05-31' and (StockChange.G_id like '%可%' or G_Name like '%可%' or "
     "G_Shorthand like '%可%') and G_Sort='饮料' and State in (2,3) order by id", "zje", "35.0"},
    {"delete from Goods where G_id='00002'"},
    // reports
    {"select M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Introducer,"
     "M_Money,M_Consume,M_Degree,AutoUp,M_State,End_Data,M_Sex,BirState,M_Birthday,C_Name,M_Tel,"
     "M_Credentials,M_Address,M_Bz,Chain_IC,ygmc from Member where M_State=0 and (M_id like '%三%'"
     " or M_Name like '%三%' or M_Shorthand like '%三%') and C_B_Name='储值卡' order by Add_Data "
     "desc", "M_Name", "张三"},
    {"select M_id,M_Name,EndConsume,C_Name,Chain_IC from Member where left(EndConsume,10)<="
     "'2024-04-20' or EndConsume=''", "M_id", "00001"},
    {"select M_id,M_Name from Member where left(End_Data,10)<'2024-06-19' and left(End_Data,10)>="
     "'2024-05-20' and End_Data<>''", "M_id", "00001"},
    {"select M_id from Member where M_Money<=100.5 and C_B_Name<>''"},
    {"select Consume_id,Date_Time,M_Consume.M_id,M_name,Consume_Money,M_Consume.U_Name,R_Integral,"
     "R_Money,Cash,Reserve,FK_Djq,FK_Zfb,FK_Wx,FK_Qt,M_Consume.C_Name,Credit_Card,Debt,Integral,"
     "Consume_BZ,Consume_Degree,EraseMoney,Chain_IC from M_Consume,Member where M_Consume.M_id="
     "Member.M_id and del_zt=0 and left(Date_Time,10)>='2024-05-01' and left(Date_Time,10)<="
     "'2024-05-31' and M_Consume.M_id in (select M_id from Member where C_R_Name='金卡') order by"
     " Date_Time desc", "Consume_id", "XF002"},
    {"select id,StockChange.G_id,G_Name,Price,Amount_OUT as sl,Rebate,Date_Time,Chain_IC,G_TM,"
     "Consume_id,Price*Rebate as zhj,Member_Price*Amount_OUT as zje,StockChange.M_id,M_name,"
     "Member_Price,StockChange.C_Name,Profit*Amount_OUT as zcb,Member_Price*Amount_OUT-Profit*"
     "Amount_OUT as lr from StockChange,Goods,Member where StockChange.G_id=Goods.G_id and "
     "StockChange.M_id=Member.M_id and State=2 and left(Date_Time,10)>='2024-05-01' and "
     "left(Date_Time,10)<='2024-05-31' union all select id,StockChange.G_id,G_Name,Price,"
     "-Amount_IN as sl,Rebate,Date_Time,Chain_IC,G_TM,Consume_id,Price*Rebate as zhj,"
     "-Member_Price*Amount_IN as zje,StockChange.M_id,M_name,Member_Price,StockChange.C_Name,"
     "-Profit*Amount_IN as zcb,-(Member_Price*Amount_IN-Profit*Amount_IN) as lr from StockChange,"
     "Goods,Member where StockChange.G_id=Goods.G_id and StockChange.M_id=Member.M_id and State=3"
     " and left(Date_Time,10)>='2024-05-01' and left(Date_Time,10)<='2024-05-31'", "lr", "15.0"},
    {"select M_Consume.M_id,M_name,sum(Consume_Money) as zje,sum(Consume_Degree) as xfcs,"
     "count(*) as cs from M_Consume,Member where M_Consume.M_id=Member.M_id and del_zt=0 and "
     "left(Date_Time,10)>='2024-05-01' and left(Date_Time,10)<='2024-05-31' and (M_Consume.M_id "
     "like '%张%' or M_name like '%张%' or M_Shorthand like '%张%') and M_Consume.c_name='总店' "
     "group by M_Consume.M_id,M_name order by zje desc", "cs", "2"},
    // points ledger: six sources, the bill's remark joined from two columns
    {"select Date_Time,M_Consume.M_id,m_name,R_Integral as jfzj,0 as jfjs,'会员消费增加' as lx,1 "
     "as lxzt,M_Consume.U_Name as czy,Consume_id+';'+Consume_BZ as bz,Chain_IC from M_Consume,"
     "Member where M_Consume.M_id=Member.M_id and R_Integral<>0 and left(Date_Time,10)>="
     "'2024-05-01' and left(Date_Time,10)<='2024-05-31' union all select Date_Time,"
     "M_Consume.M_id,m_name,0 as jfzj,Integral as jfjs,'积分消费减少' as lx,2 as lxzt,"
     "M_Consume.U_Name as czy,Consume_id+';'+Consume_BZ as bz,Chain_IC from M_Consume,Member "
     "where M_Consume.M_id=Member.M_id and Integral<>0 and left(Date_Time,10)>='2024-05-01' and "
     "left(Date_Time,10)<='2024-05-31' union all select Money_DateTime as Date_Time,M_Money.M_id,"
     "m_name,Integral as jfzj,0 as jfjs,'充值积分增加' as lx,3 as lxzt,M_Money.U_Name as czy,"
     "Money_Bz as bz,Chain_IC from M_Money,Member where M_Money.M_id=Member.M_id and Integral<>0 "
     "and left(Money_DateTime,10)>='2024-05-01' and left(Money_DateTime,10)<='2024-05-31' union "
     "all select Date_Time,ExchangeGoods.M_id,m_name,0 as jfzj,Exchange_Integral as jfjs,"
     "'兑换积分减少' as lx,4 as lxzt,ExchangeGoods.U_Name as czy,Exchange_Bz as bz,Chain_IC from "
     "ExchangeGoods,Member where ExchangeGoods.M_id=Member.M_id and Exchange_Integral<>0 and "
     "left(Date_Time,10)>='2024-05-01' and left(Date_Time,10)<='2024-05-31' union all select "
     "Date_Time,M_Integral.M_id,m_name,Integral as jfzj,0 as jfjs,'其它积分增加' as lx,5 as lxzt,"
     "M_Integral.U_Name as czy,Integral_bz as bz,Chain_IC from M_Integral,Member where "
     "M_Integral.M_id=Member.M_id and Integral>0 and left(Date_Time,10)>='2024-05-01' and "
     "left(Date_Time,10)<='2024-05-31' union all select Date_Time,M_Integral.M_id,m_name,0 as "
     "jfzj,abs(Integral) as jfjs,'其它积分减少' as lx,6 as lxzt,M_Integral.U_Name as czy,"
     "Integral_bz as bz,Chain_IC from M_Integral,Member where M_Integral.M_id=Member.M_id and "
     "Integral<0 and left(Date_Time,10)>='2024-05-01' and left(Date_Time,10)<='2024-05-31' order "
     "by Date_Time desc", "bz", "XF001;备注"},
    {"select G_id,G_Sort,G_Name,G_Unit,G_Bz,P_Price,S_Price,S_Amount,Cost_Price,G_State,"
     "Cost_Price*S_Amount as cb,S_Price*S_Amount as xs from Goods where (G_id like '%%' or G_Name "
     "like '%%' or G_Shorthand like '%%') and G_Sort='饮料'", "xs", "133.0"},
    {"select StockChange.G_id,G_name,StockChange.c_name,sum(Amount_OUT-Amount_IN) as sl,"
     "sum(Member_Price*Amount_OUT-Member_Price*Amount_IN) as zje,sum(Profit*(Amount_OUT-"
     "Amount_IN)) as zcb,sum(Member_Price*Amount_OUT-Member_Price*Amount_IN)-sum(Profit*("
     "Amount_OUT-Amount_IN)) as lr from StockChange,Goods where StockChange.G_id=Goods.G_id and "
     "(State=2 or State=3) and left(Date_Time,10)>='2024-05-01' and left(Date_Time,10)<="
     "'2024-05-31' and (StockChange.G_id like '%可%' or G_name like '%可%' or G_Shorthand like "
     "'%可%') and G_Sort='饮料' and StockChange.c_name='总店' group by StockChange.G_id,G_name,"
     "StockChange.c_name", "lr", "12.0"},
    {"select count(Consume_id),sum(Reserve),sum(Cash) from M_Consume where Date_Time>="
     "'2024-05-20 00:00:00' and Date_Time<='2024-05-20 23:59:59' and Consume_Money>=0 and "
     "Consume_Degree=0 and del_zt=0"},
    {"select M_id,Use_ID,M_Name,Add_Data,C_R_Name,C_B_Name,C_D_Name,M_Integral,M_Introducer,"
     "M_Money,M_Consume,M_Degree,AutoUp,M_State,End_Data,M_Sex,BirState,M_Birthday,M_Tel,"
     "M_Credentials,M_Address,M_Bz from Member where M_State=0 and (M_id like '%139%' or M_Name "
     "like '%139%' or M_Shorthand like '%139%' or m_tel like '%139%') order by Add_Data desc",
     "M_id", "00002"},
};
