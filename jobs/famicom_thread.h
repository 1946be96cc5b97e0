// The cartridge job worker: carries out the job its record describes.
#pragma once

#include "cartridge/header_reader.h"
#include "script/job_record.h"

#include <future>
#include <memory>

struct DatFiles;
class ImageFile;

class FamicomThread : public JobRecord {
    Q_OBJECT

public:
    // Folders of DAT files of known-good dumps a dump is compared with, besides
    // the data folder's dat/. Written before start(), like the job record.
    QStringList extra_dat_folders;

    // What the last job found out; read once its run has finished.
    // No device was found.
    bool no_device = false;
    // The cartridge in the header area when it started.
    CartInfo cartridge;
    // Where the save a save write replaced is kept; "" when none was made.
    QString backup;

    // What a finished dump is known to be.
    struct Findings {
        uint32_t saved_size = 0;         // bytes saved: the real size of an overdump
        uint32_t crc = 0;                // CRC-32 of the file saved
        bool checksum_ok = false;        // the internal checksum matches the header
        bool verified = false;           // a known-good dump has the same bytes
        bool known_dump_differs = false; // the identified title's known dump has other bytes
        bool blank_save = false;         // a save read found every byte alike, 0xFF or 0x00
    } findings;

    void filled(int end) override;

public slots:
    void canceled();

protected:
    void run() override;

private:
    bool run_job();
    // Reads the header area and identifies the cartridge.
    bool identify();
    // The script stage for a job of this kind, with its failure said.
    bool run_script(int stage);
    // Runs the save read script into `into` (ram_size bytes; null when it
    // could not be had) instead of the job's buffer.
    bool read_save_into(uint8_t *into);
    // Reads the cartridge's save and keeps it in the data folder's saves/.
    bool back_up_save();
    // Reads the save just written back and compares it with what was written.
    bool read_back_save();
    // Runs the script of a dump or a save read with its file written as the bytes come.
    bool read_into_file(int size, std::future<std::shared_ptr<const DatFiles>> &dats);
    // The checksum, overdump and known-good lines of a dump, and its file.
    bool finish_dump(ImageFile &file, int size, std::future<std::shared_ptr<const DatFiles>> &dats);
    void compare_with_known_dumps(size_t size, std::future<std::shared_ptr<const DatFiles>> &dats);
    // Whether the board reaches the job's size and the cartridge has the
    // memory asked for; says so when not.
    bool within_reach();
    // Says why the job may not end in its file, if it may not.
    bool target_allowed();
    // Says so when a save read found nothing but one byte value.
    void flag_blank_save();
    bool load_save_file();
    bool save_file(ImageFile &file, size_t size);
    void say_save_failed(const QString &why);

    // The file the bytes read go to while a dump or a save read runs.
    ImageFile *image_ = nullptr;
};
