/** @type {import('tailwindcss').Config} */
export default {
  content: ['./index.html', './palette.html', './src/**/*.{vue,ts}'],
  // Dark variants apply only below an element with the class "dark"; the
  // pages' root carries "ddark", so they always show their light colours.
  darkMode: 'class',
  // The pages' own classes are part of the sheet whether or not a page uses
  // them yet.
  safelist: [
    'btn',
    'btn-sm',
    'btn-primary',
    'btn-secondary',
    'btn-white',
    'btn-primary-light',
    'btn-ghost',
    'input',
    'animate-spin-reverse',
  ],
  theme: {
    extend: {
      colors: {
        gray: {
          50: '#fafafa',
          100: '#f4f4f5',
          200: '#e4e4e7',
          300: '#d4d4d8',
          400: '#a1a1aa',
          500: '#71717a',
          600: '#52525b',
          700: '#3f3f46',
          800: '#27272a',
          900: '#18181b',
        },
      },
      keyframes: {
        'spin-reverse': {
          from: { transform: 'rotate(360deg)' },
          to: { transform: 'rotate(0deg)' },
        },
      },
      animation: {
        'spin-reverse': 'spin-reverse 1s linear infinite',
      },
    },
  },
  plugins: [],
}
