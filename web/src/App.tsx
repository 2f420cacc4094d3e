export function App() {
  return <main data-testid="app-root">Quillmere Vale</main>;
}
