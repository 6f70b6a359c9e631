export default function WorkspaceApp() {
  return (
    <main className="workspace-app" data-testid="workspace-app">
      VornText
    </main>
  );
}
