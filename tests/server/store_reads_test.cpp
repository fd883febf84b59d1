// What the store's own reads give a method, on a real SQLite file: the fields of a packet by
// the declared types of its columns, the head of a packet read with its rows, and several
// reads that see one moment of the file while another connection commits.

#include "platform/dataset/ClientDataSet.h"
#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class StoreReads : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<Store>(path());
        store->ensureSchema(Password::hash(QString()));
    }
    QString path() const { return dir.filePath(QStringLiteral("reads.db")); }

    QTemporaryDir dir;
    std::unique_ptr<Store> store;
};

} // namespace

TEST_F(StoreReads, FieldsFollowTheDeclaredTypes)
{
    const struct
    {
        const char *declared;
        FieldType type;
        int size;   // of a text field
    } cases[] = {
        {"VARCHAR(20)", FieldType::String, 20},  {"nvarchar( 7 )", FieldType::String, 7},
        {"varchar(+5)", FieldType::String, 5},   {"CHAR", FieldType::String, 255},
        {"VARCHAR", FieldType::String, 255},     {"varchar(0)", FieldType::String, 255},
        {"VARCHAR(99999999999)", FieldType::String, 255},
        {"text", FieldType::Memo, 0},            {"CLOB", FieldType::Memo, 0},
        {"SMALLINT", FieldType::SmallInt, 0},    {"bigint", FieldType::Integer, 0},
        {"BIT", FieldType::Boolean, 0},          {"money", FieldType::Currency, 0},
        {"DECIMAL(10,2)", FieldType::Currency, 0}, {"FLOAT", FieldType::Float, 0},
        {"double precision", FieldType::Float, 0}, {"IMAGE", FieldType::Blob, 0},
        {"long long long long long long long unsigned int", FieldType::Integer, 0},   // longer than kept inline
    };
    QStringList columns;
    for (size_t i = 0; i < std::size(cases); ++i)
        columns << QStringLiteral("c%1 %2").arg(i).arg(QString::fromLatin1(cases[i].declared));
    store->exec(QStringLiteral("CREATE TABLE Kinds (%1)").arg(columns.join(u',')));
    TClientDataSet ds;   // no rows: the fields come from the declarations alone
    ds.SetData(store->query(QStringLiteral("SELECT * FROM Kinds")));
    ASSERT_EQ(ds.FieldCount(), int(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(ds.FieldDefAt(int(i)).type, cases[i].type) << cases[i].declared;
        if (cases[i].type == FieldType::String) {
            EXPECT_EQ(ds.FieldDefAt(int(i)).size, cases[i].size) << cases[i].declared;
        }
    }
}

TEST_F(StoreReads, TheHeadOfAPacketIsReadWithItsRows)
{
    Store::QueryHead head{{1, 0, 7}, -1, {QStringLiteral("left over")}};
    // Text and numbers in one column: the rows are read twice, the head counted once.
    TClientDataSet ds;
    ds.SetData(store->query(QStringLiteral("SELECT 'b' AS t, 1 AS n UNION ALL SELECT 'c', 'x'"), {}, head));
    EXPECT_EQ(ds.RecordCount(), 2);
    EXPECT_EQ(head.rows, 2);
    ASSERT_EQ(head.first.size(), 3);
    EXPECT_EQ(head.first[0].toLongLong(), 1);
    EXPECT_EQ(head.first[1].toString(), QStringLiteral("b"));
    EXPECT_FALSE(head.first[2].isValid());   // no such column

    store->query(QStringLiteral("SELECT M_id FROM Member WHERE M_id = ?"), {QStringLiteral("nobody")}, head);
    EXPECT_EQ(head.rows, 0);
    EXPECT_TRUE(head.first.isEmpty());
}

TEST_F(StoreReads, ASnapshotSeesOneMomentOfTheFile)
{
    const QString points = QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = '88888888'");
    const QString add = QStringLiteral("UPDATE Member SET M_Integral = M_Integral + 1 WHERE M_id = '88888888'");
    Store other(path());
    const qint64 before = store->scalar(points).toLongLong();
    {
        const Store::ReadSnapshot snapshot(*store);
        EXPECT_EQ(store->scalar(points).toLongLong(), before);
        other.exec(add);   // another till's sale commits meanwhile
        EXPECT_EQ(store->scalar(points).toLongLong(), before);
        EXPECT_EQ(other.scalar(points).toLongLong(), before + 1);
    }
    EXPECT_FALSE(store->inTransaction());
    EXPECT_EQ(store->scalar(points).toLongLong(), before + 1);

    // Inside a write, the reads are the write's own, and the write still commits.
    {
        Store::Transaction t(*store);
        store->exec(add);
        {
            const Store::ReadSnapshot snapshot(*store);
            EXPECT_EQ(store->scalar(points).toLongLong(), before + 2);
        }
        EXPECT_TRUE(store->inTransaction());
        t.commit();
    }
    EXPECT_EQ(other.scalar(points).toLongLong(), before + 2);
}
