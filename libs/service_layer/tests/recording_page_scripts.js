// Runs the JavaScript of a recording page as a browser without a display would, with a stubbed
// navigator, and prints what the page writes through document.write.
// Usage: node recording_page_scripts.js PAGE [PLUGIN_DESCRIPTION]
// Without a description the browser lists no plug-ins.
'use strict';
const fs = require('fs');
const vm = require('vm');

const page = fs.readFileSync(process.argv[2], 'utf8');
const description = process.argv[3];

// A script element ends at the first "</script" followed by a blank, "/" or ">", as the HTML
// tokenizer has it; the VBScript block is for another engine.
const scripts = [...page.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script[\s/>]/gi)]
    .filter((m) => /javascript/i.test(m[1]))
    .map((m) => m[2]);

const plugins = description ? { length: 1, 'Shockwave Flash': { name: 'Shockwave Flash', description } }
                            : { length: 0 };
const written = [];
const context = vm.createContext({
    navigator: {
        appVersion: '5.0 (X11; Linux x86_64)',
        userAgent: 'Mozilla/5.0 (X11; Linux x86_64)',
        plugins,
    },
    document: { write: (text) => written.push(text) },
});
for (const script of scripts)
    vm.runInContext(script, context);
process.stdout.write(written.join(''));
