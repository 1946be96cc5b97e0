#include "jobs/image_file.h"


#include "tests/support/reference_crc32.h"
#include "tests/support/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// Pieces written as the buffer fills (in uneven steps, some announced twice),
// then committed whole or cut to a smaller size: the file holds exactly the
// first `size` bytes, and its CRC, SHA-1 and MD5 are theirs.
TEST(ImageFile, WrittenAsFilledAndCommittedWholeOrCut)
{
    QTemporaryDir dir;
    std::vector<uint8_t> buffer(300000);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = uint8_t(i * 13 + (i >> 9));
    const size_t sizes[] = {buffer.size(), 0x20000, 0};
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        const QString target = dir.filePath("image.bin");
        write_file(target, "an older file");
        ImageFile file(target, buffer.data());
        ASSERT_TRUE(file.open());
        for (size_t end : {size_t(1), size_t(4096), size_t(4096), size_t(70001), size_t(250000), buffer.size()})
            file.filled(end);
        EXPECT_EQ(read_file(target), "an older file") << "the target is untouched until the commit";
        ASSERT_TRUE(file.commit(size));
        EXPECT_EQ(read_file(target), QByteArray(reinterpret_cast<const char *>(buffer.data()), int(size)));
        const QByteArray held = read_file(target);
        EXPECT_EQ(file.digests().crc, reference_crc32(buffer.data(), size));
        EXPECT_EQ(file.digests().sha1, QCryptographicHash::hash(held, QCryptographicHash::Sha1));
        EXPECT_EQ(file.digests().md5, QCryptographicHash::hash(held, QCryptographicHash::Md5));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"image.bin"});
    }
}

// A job that ends before the commit (failed, cancelled) leaves the file of
// that name as it was, and nothing beside it.
TEST(ImageFile, NoCommitLeavesNothingBehind)
{
    QTemporaryDir dir;
    std::vector<uint8_t> buffer(100000, 0x5A);
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing);
        const QString target = dir.filePath("image.bin");
        QFile::remove(target);
        if (existing)
            write_file(target, "the user's own dump");
        {
            ImageFile file(target, buffer.data());
            ASSERT_TRUE(file.open());
            file.filled(60000);
        }
        EXPECT_EQ(read_file(target), existing ? QByteArray("the user's own dump") : QByteArray("(none)"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), existing ? QStringList{"image.bin"} : QStringList{});
    }
}
