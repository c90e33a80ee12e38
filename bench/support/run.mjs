// Runs a bench script's `main`, reporting a failure on standard error and in the exit status.
export function runMain(main) {
  main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
}
