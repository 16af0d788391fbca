// ESLint for the page scripts (src/page/) and the packaging tool (tools/cli.js).
// Run by tools/lint.sh; installed by tools/setup.sh (npm ci).
import js from '@eslint/js';
import globals from 'globals';

// What the page scripts hand each other on the window: each is set by one script and read by the
// later ones (src/page/README.md has their order).
const pageGlobals = {
  pageBridge: 'readonly',  // page_api/core.js, with one member per service
  quabConfig: 'readonly',  // the configuration script
  quabToast: 'readonly',  // toast.js
  quabFind: 'readonly',  // find.js
};

export default [
  { ignores: ['build/', 'build-*/', 'node_modules/'] },
  js.configs.recommended,
  {
    files: ['src/page/**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      // The main events parts are joined into one function scope at build time: their top-level
      // names are shared through /* global */ and /* exported */ comments, as in scripts.
      sourceType: 'script',
      globals: { ...globals.browser, ...pageGlobals },
    },
    rules: {
      // `catch (_)` is how the scripts say that a failure is ignored on purpose.
      'no-unused-vars': ['error', { caughtErrorsIgnorePattern: '^_' }],
    },
  },
  {
    files: ['tools/**/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'commonjs', globals: { ...globals.node } },
  },
];
