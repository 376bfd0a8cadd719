// The moments family's contract: the mood of the shell's scene art. Both gateways implement it.

export interface MomentsGateway {
  /** Not kept across starts. */
  setDemoMoment(moment: string): Promise<void>;
}
