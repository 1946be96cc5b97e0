// A simulated device at D:, reached through the real device link.
#pragma once

#include "devlink/devlink.h"
#include "devsim/devsim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct Sim : ::testing::Test {
    devsim::InProcessBackend backend;

    void SetUp() override { device_state = {}; }

    devsim::Device &plug(devsim::DeviceConfig config = {})
    {
        return backend.add_device('D', std::move(config));
    }

    // Writes a batch into CMD.CMD as it is, without framing it.
    long write_raw(const std::vector<uint8_t> &batch)
    {
        return platform::backend().write_file("D:\\CMD.CMD", batch.data(), batch.size());
    }

    std::string label() const
    {
        return identity_label();
    }
};

// A cartridge built to the recipe, its SRAM of the recipe's size, zeroed.
inline devsim::DeviceConfig cartridge(const devsim::RomSpec &recipe)
{
    devsim::DeviceConfig config;
    config.board = recipe.board;
    config.rom = devsim::build_rom(recipe);
    config.sram.assign(recipe.sram_size, 0);
    return config;
}

// A cartridge of the given board with a built ROM and an SRAM of the given size.
inline devsim::DeviceConfig cartridge(devsim::Board board, uint32_t rom_size, uint32_t sram_size = 0)
{
    devsim::RomSpec recipe;
    recipe.board = board;
    recipe.rom_size = rom_size;
    recipe.sram_size = sram_size;
    return cartridge(recipe);
}
