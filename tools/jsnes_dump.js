// Runs a ROM image headless in jsnes for some frames and writes the picture unit's pattern
// memory (both pattern tables, 8 KiB) to a file, as a user dumps it from an emulator.
//
// Usage: node jsnes_dump.js MODULES GAME.NES FRAMES DUMP
// MODULES is the folder that tools/jsnes.sh installed jsnes into.
"use strict";

const fs = require("fs");
const path = require("path");
const { pathToFileURL } = require("url");

const patternMemory = 0x2000;

// jsnes as an ES module: the entry its package names for import (its CommonJS bundle
// exports nothing).
async function loadJsnes(modules) {
    const folder = path.join(path.resolve(modules), "node_modules", "jsnes");
    const manifest = JSON.parse(fs.readFileSync(path.join(folder, "package.json"), "utf8"));
    return import(pathToFileURL(path.join(folder, manifest.exports["."].import)).href);
}

async function main(argv) {
    if (argv.length !== 4) {
        process.stderr.write("Usage: node jsnes_dump.js MODULES GAME.NES FRAMES DUMP\n");
        return 1;
    }
    const [modules, game, frameText, dump] = argv;
    const frames = Number(frameText);
    if (!Number.isInteger(frames) || frames < 1) {
        process.stderr.write(`jsnes_dump: not a number of frames: ${frameText}\n`);
        return 1;
    }
    const { NES } = await loadJsnes(modules);
    const nes = new NES({ emulateSound: false });
    nes.loadROM(new Uint8Array(fs.readFileSync(game)));
    for (let i = 0; i < frames; ++i) {
        nes.frame();
    }
    // The PPU keeps its whole address space in vramMem; the pattern tables are its first
    // 8 KiB, CHR RAM or the mapper's CHR banks as they stand now.
    fs.writeFileSync(dump, nes.ppu.vramMem.subarray(0, patternMemory));
    return 0;
}

main(process.argv.slice(2)).then(
    (status) => {
        process.exitCode = status;
    },
    (error) => {
        process.stderr.write(`jsnes_dump: ${error.message}\n`);
        process.exitCode = 1;
    },
);
