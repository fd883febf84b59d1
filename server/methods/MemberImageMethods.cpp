// The member photo: Update_Image stores the JPEG bytes in Member.M_Picture, or clears it
// when the till sends no bytes.

#include "platform/rpc/Values.h"
#include "server/methods/Methods.h"

namespace {

// A photo larger than this is refused: a till sends a camera frame, not a file of any size.
constexpr qsizetype MaxPhotoBytes = 16 * 1024 * 1024;

bool looksLikeJpeg(const QByteArray &b)
{
    return b.size() >= 4 && uchar(b[0]) == 0xFF && uchar(b[1]) == 0xD8 && uchar(b[b.size() - 2]) == 0xFF
           && uchar(b[b.size() - 1]) == 0xD9;
}

QCborValue updateImage(ServerContext &c, MethodArgs<MethodList::Update_Image> &p)
{
    const QString mId = arg<"M_id">(p).trimmed();
    const bool clear = rawArg<"v1">(p).isNull() || rawArg<"v1">(p).isUndefined();
    const QByteArray photo = clear ? QByteArray() : arg<"v1">(p);
    return withResultStr(p, [&] {
        if (mId.isEmpty())
            throw PlatformError(QStringLiteral("会员卡号不能为空"));
        if (!clear && !looksLikeJpeg(photo))
            throw PlatformError(QStringLiteral("照片不是JPEG图像"));
        if (photo.size() > MaxPhotoBytes)
            throw PlatformError(QStringLiteral("照片太大（超过16MB）"));
        const int changed = clear
            ? c.store.exec(QStringLiteral("UPDATE Member SET M_Picture = NULL WHERE M_id = ?"), {mId})
            : c.store.exec(QStringLiteral("UPDATE Member SET M_Picture = ? WHERE M_id = ?"), {photo, mId});
        if (changed == 0)
            throw PlatformError(QStringLiteral("会员卡号“%1”不存在").arg(mId));
        LogWork(c, (clear ? QStringLiteral("删除会员照片：%1") : QStringLiteral("更换会员照片：%1")).arg(mId));
    });
}

} // namespace

void registerImageMethods(MethodTable &t)
{
    t.add<MethodList::Update_Image>(
        MethodWork::Change,
        MethodRight::anyOf({Rights::M_Consume::AddMember, Rights::M_Consume::ChangeMember, Rights::Member::Add, Rights::Member::Change}),
        updateImage);
}
