// Makes the recorded print jobs of tests/data/receipts with two independent ESC/POS encoders.
// Run once with: npm install @point-of-sale/receipt-printer-encoder@4.0.1 node-thermal-printer@4.6.1
const fs = require('fs');
const path = require('path');
const { PNG } = require('pngjs');
const Encoder = require('@point-of-sale/receipt-printer-encoder');
const { printer: ThermalPrinter, types: PrinterTypes } = require('node-thermal-printer');

const out = process.argv[2];

// A small fixed pseudo-random sequence, so that the files come out the same every time.
function random(seed) {
    return () => {
        seed |= 0; seed = (seed + 0x6D2B79F5) | 0;
        let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
        t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

// RGBA pixels: noise, with the first rows spelling the given bytes (a set bit is a black dot).
function pixels(width, height, seed, spell = []) {
    const next = random(seed);
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            const i = y * width + x;
            const byte = Math.floor(i / 8);
            const black = byte < spell.length ? (spell[byte] >> (7 - (i % 8))) & 1 : next() < 0.5;
            const v = black ? 0 : 255;
            data.set([v, v, v, 255], i * 4);
        }
    }
    return { data, width, height };
}

// Bytes that would be commands if the image were read as commands: the maker's name request,
// enter user mode, switch 1 all on, end user mode, the live status requests, status back on.
const hostile = [
    0x1d, 0x49, 0x42,
    0x1d, 0x28, 0x45, 0x03, 0x00, 0x01, 0x49, 0x4e,
    0x1d, 0x28, 0x45, 0x0a, 0x00, 0x03, 0x01, 0x31, 0x31, 0x31, 0x31, 0x31, 0x31, 0x31, 0x31,
    0x1d, 0x28, 0x45, 0x04, 0x00, 0x02, 0x4f, 0x55, 0x54,
    0x10, 0x04, 0x01, 0x10, 0x04, 0x04, 0x1d, 0x72, 0x01, 0x1d, 0x61, 0x0f, 0x1b, 0x40,
];

function write(name, bytes) {
    fs.writeFileSync(path.join(out, name), Buffer.from(bytes));
    console.log(name, bytes.length);
}

function encoder(options = {}) {
    return new Encoder({ language: 'esc-pos', columns: 48, ...options });
}

// 1. Text and styles.
write('text-styles.bin', encoder()
    .initialize()
    .codepage('cp437')
    .align('center')
    .size(2, 2).line('KESTRAN CAFE').size(1, 1)
    .line('12 Harbour Road')
    .align('left')
    .rule()
    .bold(true).line('Receipt 0042').bold(false)
    .underline(true).line('Underlined line').underline(false)
    .italic(true).line('Italic line').italic(false)
    .invert(true).line('Inverted line').invert(false)
    .font('B').line('Font B line').font('A')
    .table([{ width: 36 }, { width: 11, align: 'right' }],
           [['Crème brûlée', '4.50'], ['Café au lait', '3.20'], ['Total', '7.70']])
    .rule({ style: 'double' })
    .align('center').line('Thank you!')
    .newline(3)
    .cut('partial')
    .encode());

// 2. Barcodes and two-dimensional codes.
write('codes.bin', encoder()
    .initialize()
    .line('Barcodes')
    .barcode('123456789012', 'ean13', 60)
    .barcode('TARNWELL-1', 'code39', 60)
    .barcode('Order 42', 'code128', 60)
    .barcode('12345678901', 'upca', 60)
    .barcode('12345678', 'itf', 60)
    .barcode('A12345B', 'codabar', 60)
    .barcode('CODE93', 'code93', 60)
    .line('QR code')
    .qrcode('https://example.invalid/r/0042')
    .line('PDF417')
    .pdf417('PDF417 sample text')
    .newline(3)
    .cut()
    .encode());

// 3. Raster and column images of noise, and one whose dots spell commands.
write('images.bin', encoder({ imageMode: 'raster' })
    .initialize()
    .line('Raster image')
    .image(pixels(256, 96, 7), 256, 96)
    .line('Column image')
    .image(pixels(160, 48, 11), { width: 160, height: 48, mode: 'column' })
    .line('Image spelling commands')
    .image(pixels(8 * hostile.length, 16, 13, hostile), 8 * hostile.length, 16)
    .image(pixels(8 * hostile.length, 24, 17, hostile), { width: 8 * hostile.length, height: 24, mode: 'column' })
    .line('End of images')
    .newline(3)
    .cut()
    .encode());

// 4. Another encoder: text, table, barcodes, QR, PDF417, MaxiCode, a PNG logo, drawer, beeper, cuts.
(async () => {
    const p = new ThermalPrinter({ type: PrinterTypes.EPSON, width: 48 });
    p.alignCenter();
    p.setTextQuadArea();
    p.println('HARBOUR BAKERY');
    p.setTextNormal();
    p.println('Till 3');
    p.alignLeft();
    p.drawLine();
    p.leftRight('Sourdough', '5.00');
    p.leftRight('Rye roll x2', '2.40');
    p.bold(true);
    p.leftRight('Total', '7.40');
    p.bold(false);
    p.underline(true);
    p.println('Paid by card');
    p.underline(false);
    p.invert(true);
    p.println('Member price');
    p.invert(false);
    p.table(['One', 'Two', 'Three']);
    p.drawLine();
    p.code128('TW-0042');
    p.printBarcode('4006381333931', 67);
    p.printQR('QR from another encoder', { cellSize: 4, correction: 'M' });
    p.pdf417('PDF417 from another encoder');
    p.maxiCode('MaxiCode from another encoder');
    const png = new PNG({ width: 120, height: 40 });
    const logo = pixels(120, 40, 23, hostile);
    png.data = Buffer.from(logo.data);
    await p.printImageBuffer(PNG.sync.write(png));
    p.println('After the logo');
    p.beep();
    p.openCashDrawer();
    p.partialCut();
    p.println('Second part');
    p.cut();
    write('node-thermal.bin', p.getBuffer());
})();
