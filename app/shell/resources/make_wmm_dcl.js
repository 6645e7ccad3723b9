// Writes WMM_DCL.txt: the magnetic declination of the World Magnetic Model
// on the 1-degree grid of latitudes 20 to 50 N and longitudes 120 to 150 E,
// latitude ascending outside, longitude ascending inside.
// Run with the npm package "geomagnetism" (0.2.0, which ships NOAA's
// public-domain WMM-2025 coefficients in data/wmm-2025.json) installed:
//   npm install geomagnetism@0.2.0 && node make_wmm_dcl.js > WMM_DCL.txt
const geomagnetism = require('geomagnetism');
const epoch = new Date(Date.UTC(2025, 0, 1));
const model = geomagnetism.model(epoch);
const lines = [
  `# Declination (degrees, east positive) of the World Magnetic Model ${model.name}, main field at epoch 2025.0`,
  '# Latitude 20 to 50 N, step 1 degree',
  '# Longitude 120 to 150 E, step 1 degree',
  '# Latitude Longitude Declination',
];
for (let lat = 20; lat <= 50; lat++) {
  for (let lon = 120; lon <= 150; lon++) {
    const d = model.point([lat, lon]).decl;
    lines.push(`${lat}\t${lon}\t${d.toFixed(4)}`);
  }
}
process.stdout.write(lines.join('\n') + '\n');
