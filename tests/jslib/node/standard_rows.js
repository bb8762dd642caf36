// The rows of the library's tests whose values follow the standard, checked once more against
// this machine's node. Rows where the library departs on purpose stay out, with the reason:
// - toExponential prints the C formatter's exponent ("1.23450e+04"; node "1.2345e+4");
// - toFixed of an exact tie rounds as the C formatter does ((2.5).toFixed(0) is "2"; node "3");
// - number texts below 1 lack the leading zero (".1"; node "0.1") and exponents have two digits;
// - Math.round rounds ties to even (0.5 gives 0; node 1);
// - lastIndexOf with a NaN position searches from 0 ('abc'.lastIndexOf('c', NaN) is -1; node 2).
'use strict';
const assert = require('assert');
let failures = 0;
function row(name, got, expect) {
  try {
    assert.deepStrictEqual(got, expect);
  } catch (e) {
    failures++;
    console.error(`${name}: got ${JSON.stringify(got)}, the library's tests expect ${JSON.stringify(expect)}`);
  }
}

// Date
row('toISOString 2000', new Date(Date.UTC(2000, 0, 1)).toISOString(), '2000-01-01T00:00:00.000Z');
row('toISOString -1', new Date(-1).toISOString(), '1969-12-31T23:59:59.999Z');
row('UTC month 12', Date.UTC(2000, 12, 1), Date.UTC(2001, 0, 1));
row('parse with offset', Date.parse('2000-01-01T01:00:00.000+01:00'), Date.UTC(2000, 0, 1));
row('parse ms', Date.parse('2000-01-01T12:30:15.250Z'), Date.UTC(2000, 0, 1, 12, 30, 15, 250));

// Number formatting where the standard and the C formatter agree
row('toFixed 1.005', (1.005).toFixed(2), '1.00');
row('toPrecision 123', (123).toPrecision(5), '123.00');
row('toPrecision small', (0.000123).toPrecision(2), '0.00012');
row('toString radix 16', (255).toString(16), 'ff');
row('toString radix 2', (-255.5).toString(2), '-11111111.1');

// Strings
row('slice', 'abcdef'.slice(-2), 'ef');
row('substring', 'abcdef'.substring(4, 2), 'cd');
row('indexOf', 'abcabc'.indexOf('c', 3), 5);
row('lastIndexOf', 'abcabc'.lastIndexOf('ab'), 3);
row('charCodeAt pair', '\u{1F600}'.charCodeAt(1), 0xDE00);
row('replace template', 'abc'.replace('b', '[$&|$`|$\']'), 'a[b|a|c]c');
row('replace $$', 'abc'.replace('b', '$$'), 'a$c');
row('replace regexp', 'aXbX'.replace(/X/g, '-'), 'a-b-');
row('replace groups', 'abc'.replace(/(a)(b)(c)/, '$12'), 'a2');
row('split', 'a,b,,c'.split(','), ['a', 'b', '', 'c']);
row('split limit', 'a,b,c'.split(',', 2), ['a', 'b']);
row('split groups', 'a1b2c'.split(/(\d)/), ['a', '1', 'b', '2', 'c']);
row('split empty', ''.split(''), []);
row('match global', 'a1b22c'.match(/\d+/g), ['1', '22']);
row('exec index', /b/.exec('abc').index, 1);

// JSON and parseInt
row('JSON nested', JSON.parse('{"a":[1,{"b":null}]}').a.length, 2);
row('parseInt hex', parseInt('-0x1A'), -26);
row('parseInt radix 36', parseInt('z', 36), 35);
row('parseFloat', parseFloat(' 3.5e2x'), 350);

if (failures > 0) process.exit(1);
console.log('every row agrees');
