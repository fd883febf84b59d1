// The member photo method against the real server process: it stores the bytes, clears them
// on an empty argument, and refuses bad input without changing the row.

#include "ServerProcess.h"

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Bytes that begin with the JPEG start-of-image and APP0 markers and end with the end-of-image
// marker, with 64 `fill` bytes between; a different fill gives a different photo.
QByteArray fakeJpeg(char fill)
{
    QByteArray b("\xFF\xD8\xFF\xE0", 4);
    b.append(64, fill);
    b.append("\xFF\xD9", 2);
    return b;
}

// Each test has a fresh server, one member 00001 with no photo, and one client signed on as admin.
class Image : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name) VALUES ('00001', 'x')"));
        till = std::make_unique<Rpc::Client>();
        till->open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("qzorin-image-test"), ServerProcess::password());
        QCborArray signOn{QString(), QStringLiteral("admin"), QStringLiteral("till"), 0, QString()};
        ASSERT_EQ(till->call(QStringLiteral("czydl"), signOn).toInteger(-1), 5);
    }

    // The call as the proxy makes it; the reason comes back in Result_Str.
    int update(const QString &mId, const QCborValue &bytes, QString *reason = nullptr)
    {
        // p[0] carries the reason back, p[1] is the card number and p[2] is the photo or null.
        QCborArray p{QString(), mId, bytes};
        const int r = int(till->call(QStringLiteral("Update_Image"), p).toInteger(-1));
        if (reason)
            *reason = RpcValue::toText(p[0]);
        return r;
    }
    QVariant picture(const QString &id = QStringLiteral("00001"))
    {
        return db->scalar(QStringLiteral("SELECT M_Picture FROM Member WHERE M_id = ?"), {id});
    }

    ServerProcess server;
    std::unique_ptr<Store> db;
    std::unique_ptr<Rpc::Client> till;
};

TEST_F(Image, StoresReplacesAndClearsThePhoto)
{
    // The card number padded with spaces is still accepted and stores the photo on 00001.
    EXPECT_EQ(update(QStringLiteral(" 00001 "), RpcValue::fromBytes(fakeJpeg('a'))), 0);
    EXPECT_EQ(picture().toByteArray(), fakeJpeg('a'));

    EXPECT_EQ(update(QStringLiteral("00001"), RpcValue::fromBytes(fakeJpeg('b'))), 0);
    EXPECT_EQ(picture().toByteArray(), fakeJpeg('b'));

    // A null value clears the photo to NULL, whereas empty bytes are refused in the next test.
    EXPECT_EQ(update(QStringLiteral("00001"), QCborValue()), 0);
    EXPECT_TRUE(picture().isNull());
}

TEST_F(Image, RefusesBadInputAndKeepsThePhoto)
{
    ASSERT_EQ(update(QStringLiteral("00001"), RpcValue::fromBytes(fakeJpeg('a'))), 0);
    struct Case { QString mId; QCborValue bytes; };
    const Case cases[] = {
        {QStringLiteral("99999"), RpcValue::fromBytes(fakeJpeg('b'))},       // no such member
        {QStringLiteral("  "), RpcValue::fromBytes(fakeJpeg('b'))},          // no card number
        {QStringLiteral("00001"), RpcValue::fromBytes(QByteArray("GIF89a"))}, // not a JPEG
        {QStringLiteral("00001"), RpcValue::fromBytes(QByteArray())},          // bytes, but none
    };
    // Every bad input is answered with 1 and a reason that is not empty.
    for (const Case &c : cases) {
        QString reason;
        EXPECT_EQ(update(c.mId, c.bytes, &reason), 1) << c.mId.toStdString();
        EXPECT_FALSE(reason.isEmpty());
    }
    // After all the refusals the first photo is still there, and no photo exists for the unknown
    // card number.
    EXPECT_EQ(picture().toByteArray(), fakeJpeg('a'));
    EXPECT_TRUE(picture(QStringLiteral("99999")).isNull());
}

} // namespace
