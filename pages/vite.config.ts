import { availableParallelism } from 'node:os'
import { fileURLToPath, URL } from 'node:url'
import { defineConfig } from 'vite'
import vue from '@vitejs/plugin-vue'
import { iconImports } from './src/test/iconImports'

// The build is embedded in the program and served from the app content
// origin, so its output must be self-contained and the same bytes on every
// build: file names carry an eight-digit hex content hash, nothing is
// inlined as a data URL and all styles go into one sheet.
export default defineConfig({
  plugins: [vue(), ...(process.env.VITEST ? [iconImports()] : [])],
  base: '/',
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    sourcemap: false,
    reportCompressedSize: false,
    rollupOptions: {
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        palette: fileURLToPath(new URL('./palette.html', import.meta.url)),
      },
      output: {
        hashCharacters: 'hex',
        entryFileNames: 'assets/[name].[hash:8].js',
        chunkFileNames: 'assets/[name].[hash:8].js',
        assetFileNames: (asset) =>
          asset.names.some((name) => name.endsWith('.css'))
            ? 'assets/index.[hash:8][extname]'
            : 'assets/[name].[hash:8][extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts'],
    globalSetup: ['src/test/accountService.setup.ts'],
    setupFiles: ['src/test/waitLimit.ts'],
    // One test file per core that this process may use: files spend part of
    // their time waiting for the SQL bridge and the stand-in, so the default of
    // one core less leaves a small machine half idle.
    maxWorkers: Math.max(2, availableParallelism()),
    minWorkers: 1,
    // A bound for a busy machine, never a speed claim.
    testTimeout: 20_000,
  },
})
